// The page's layout: where the picture goes and how large, with the keys below it or
// beside it. Inlined in the page ahead of the start-up picture, so that the first frame
// shows the picture at its place and size before the program's script has loaded; the
// page's script (page.js) calls it as the page changes.
(() => {
  'use strict';
  const WIDTH = 640;
  const HEIGHT = 480;
  const element = (id) => document.getElementById(id);
  const canvas = element('screen');
  const app = element('app');
  const side = element('side');
  // What tests read of the layout; the page's script adds its own fields.
  const status = window.vgamix = window.vgamix || {state: 'loading'};

  // ---- The screen. Exact where it fits: the largest whole multiple of 640 x 480 in
  // device pixels, every VGA pixel the same square of them. Where a whole multiple
  // would leave the picture small (a phone, a narrow window) it fills the room instead,
  // each pixel nearest-neighbour (sharp, some a device pixel wider than others), or
  // smoothed where it is shown smaller than 640 x 480, so no line drops out. The keys
  // go below the picture or beside it, whichever leaves the picture larger. Where that
  // still leaves the picture short of the height of a window lower than the picture (a
  // phone held sideways), or the keys do not fit beside it, the keys go in a narrow
  // column and the rest of the controls open from More.
  const EXACT_FILL = 0.9; // a whole multiple must fill this much of the room to be chosen
  const TALL = 0.9; // the share of the height that the picture should have
  const MARGIN = 8;
  const typingLine = element('typing');
  const moreButton = element('more');
  // The room for the picture with the keys below it or beside it, measured with the
  // picture out of the way so that the keys take their own size. The line of a
  // description being typed keeps its own room.
  // "Colour saved" goes in the bar's first row, which has room to spare, or atop the
  // narrow column, where the bar is behind More.
  const placeSaved = (layout) => {
    const saved = element('saved');
    const home = layout === 'compact' ? side : element('bar');
    if (saved.parentNode !== home)
      home.prepend(saved);
  };
  const roomFor = (layout) => {
    app.classList.toggle('beside', layout !== 'below');
    app.classList.toggle('compact', layout === 'compact');
    placeSaved(layout);
    const width = window.innerWidth - 2 * MARGIN;
    const height = window.innerHeight - 2 * MARGIN - (typingLine.hidden ? 0 : typingLine.offsetHeight);
    return layout === 'below' ? {width, height: height - side.offsetHeight - 8}
                              : {width: width - side.offsetWidth - 12, height, fits: side.offsetHeight <= height};
  };
  // How large the picture is shown in a room: exact, or filling it; exact only at
  // `least` CSS pixels high or more.
  const sizeIn = (room, ratio, least = 0) => {
    const scale = Math.max(0.1, Math.min(room.width / WIDTH, room.height / HEIGHT));
    const whole = Math.floor(scale * ratio);
    const exact = whole >= 1 && whole >= EXACT_FILL * scale * ratio && whole / ratio * HEIGHT >= least;
    return {exact, scale: exact ? whole / ratio : scale};
  };
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = canvas.style.height = '0px';
    let best = null;
    let fits = true;
    for (const layout of ['below', 'beside']) {
      const room = roomFor(layout);
      const size = sizeIn(room, ratio);
      if (!best || size.scale > best.scale + 0.001) {
        best = {layout, ...size};
        fits = room.fits !== false;
      }
    }
    const low = window.innerHeight < HEIGHT && window.innerWidth > window.innerHeight;
    if (!fits || (low && best.scale * HEIGHT < TALL * window.innerHeight)) {
      const size = sizeIn(roomFor('compact'), ratio, TALL * window.innerHeight);
      if (size.scale > best.scale + 0.001)
        best = {layout: 'compact', ...size};
    }
    app.classList.toggle('beside', best.layout !== 'below');
    app.classList.toggle('compact', best.layout === 'compact');
    placeSaved(best.layout);
    if (best.layout === 'compact')
      app.style.setProperty('--side-width', side.offsetWidth + 2 * MARGIN + 'px');
    else
      showMore(false);
    // What a palette brought in is told where the chooser is: in More's panel there.
    const told = element('brought');
    const teller = best.layout === 'compact' ? element('bar') : side;
    if (told.parentNode !== teller)
      teller.append(told);
    canvas.style.width = WIDTH * best.scale + 'px';
    canvas.style.height = HEIGHT * best.scale + 'px';
    canvas.classList.toggle('smooth', !best.exact && best.scale * ratio < 1);
    status.exact = best.exact;
    status.fitted = `${window.innerWidth}x${window.innerHeight}`;
  };
  // More: the bar's controls over the picture's edge, until More again, a choice among
  // them or a press elsewhere.
  const showMore = (shown) => {
    app.classList.toggle('more', shown);
    moreButton.setAttribute('aria-expanded', String(shown));
  };
  moreButton.addEventListener('click', () => showMore(!app.classList.contains('more')));
  element('bar').addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('a, button'))
      setTimeout(() => showMore(false));
  });

  // The line of the description being typed sits at the foot of the visual viewport:
  // what is seen of the page, above a soft keyboard, also while zoomed in.
  const placeTypingLine = () => {
    if (typingLine.hidden)
      return;
    const view = window.visualViewport;
    const left = view ? view.offsetLeft : 0;
    const top = view ? view.offsetTop : 0;
    const width = view ? view.width : window.innerWidth;
    const height = view ? view.height : window.innerHeight;
    typingLine.style.width = width + 'px';
    typingLine.style.transform = `translate(${left}px, ${top + height - typingLine.offsetHeight}px)`;
  };
  const showTypingLine = (words) => {
    const shown = words !== null;
    if (shown && typingLine.textContent !== words)
      typingLine.textContent = words;
    if (typingLine.hidden === shown) {
      typingLine.hidden = !shown;
      fit();
    }
    placeTypingLine();
  };
  window.addEventListener('resize', () => {
    fit();
    placeTypingLine();
  });
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', placeTypingLine);
    visualViewport.addEventListener('scroll', placeTypingLine);
  }
  window.vgamixLayout = {fit, showMore, showTypingLine};
  fit();
})();
