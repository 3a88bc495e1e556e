// The counting replacement of the global allocation functions, shared with the engine's tests.
#include "../engine/AllocationGuard.cpp"
