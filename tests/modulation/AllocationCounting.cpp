// The counting replacement of the global allocation functions, shared with the engine's tests.
#include "support/AllocationGuard.cpp"
