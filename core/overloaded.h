// A visitor built from lambdas, one per alternative of a variant:
//
//   std::visit(Overloaded{[](const A& a) { ... }, [](const B& b) { ... }}, v);
#pragma once

namespace mirvex {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;  // Clang 14 has no aggregate deduction

}  // namespace mirvex
