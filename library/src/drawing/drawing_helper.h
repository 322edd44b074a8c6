// A second thread for drawing large shapes, started once and kept: a fresh
// thread for every call tends to start on the caller's core and run there,
// after the caller instead of beside it.
#pragma once

namespace kestrum::detail {

// Runs first(firstData) on the caller and second(secondData) on the helper
// thread at the same time, and returns when both are done. Both run on the
// caller, one after the other, when the helper cannot be started (the
// system refuses a thread, or there is no memory for one) or is already
// serving another call.
void runBeside(void (*first)(void*), void* firstData, void (*second)(void*), void* secondData);

// The same for two callables.
template <typename First, typename Second>
void runBeside(First& first, Second& second) {
  runBeside([](void* f) { (*static_cast<First*>(f))(); }, &first, [](void* s) { (*static_cast<Second*>(s))(); },
            &second);
}

}  // namespace kestrum::detail
