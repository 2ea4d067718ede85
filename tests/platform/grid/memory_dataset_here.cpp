// The data tests' in-memory dataset, compiled into this folder's tests once
// (the grid fixture is shared with the Qt tests, which have their own copy).
#include "tests/platform/data/memory_dataset.cpp"  // NOLINT
