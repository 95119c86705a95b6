#pragma once
// The C++20 coroutine names the routines use, from <coroutine> where the standard library has
// it. Emscripten's libc++ (clang 14) ships only the Coroutines TS header, whose names live in
// std::experimental; the compiler looks them up there too, so bringing them into std is enough
// for the same routine code to build for the browser.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
