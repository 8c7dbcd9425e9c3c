// The address sanitizer's defaults for every target (ASAN_OPTIONS overrides them). An allocation
// keeps the five innermost frames of its stack, not thirty: taking and storing the stack of every
// allocation cost up to a sixth of a run, and a report's fault stack is whole either way (replay
// an input with ASAN_OPTIONS=malloc_context_size=30 for the full stacks of its allocations).
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=5";
}
