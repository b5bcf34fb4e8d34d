// FLOORBYT.COM: the floor program linked with the picture planned a byte at a time.
#include "bench/dos/floor.cpp"
