// GTK's colour chooser as a desktop user meets it: the dialog with its editor open (a
// swatch of the current colour, the hex entry, the hue and the plane), starting at the
// colour the mixer's preview starts with. The desktop benchmark times its first frame
// and its keys beside the mixer's.
#include <gtk/gtk.h>

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    GtkWidget *dialog = gtk_color_chooser_dialog_new("colour chooser", nullptr);
    // The mixer's preview at start-up, attribute 13: levels 63, 23, 63 as 8-bit values.
    const GdkRGBA colour = {1.0, 93.0 / 255.0, 1.0, 1.0};
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &colour);
    g_object_set(dialog, "show-editor", TRUE, nullptr);
    gtk_dialog_run(GTK_DIALOG(dialog));
    return 0;
}
