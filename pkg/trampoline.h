// Argument frames and trampolines derived from a target function's own
// signature: one field per parameter, then the result, then (in the form
// that reports it) the error number, packed from offset 0 without gaps.
#ifndef ZK_PKG_TRAMPOLINE_H
#define ZK_PKG_TRAMPOLINE_H

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zk::fci::detail {

constexpr std::size_t kWord = sizeof(void *);

// The error-number words: the first receives errno as an int, the second is
// the caller's.
using ErrorWords = void *[2];

// A frame's fields in order, nested so that each is reachable by index.
template <class H, class... T> struct Fields {
  H head;
  Fields<T...> tail;
  static constexpr std::size_t kCount = 1 + sizeof...(T);
  static constexpr std::size_t offset(std::size_t i) {
    return i == 0 ? offsetof(Fields, head) : offsetof(Fields, tail) + Fields<T...>::offset(i - 1);
  }
};

template <class H> struct Fields<H> {
  H head;
  static constexpr std::size_t kCount = 1;
  static constexpr std::size_t offset(std::size_t) { return offsetof(Fields, head); }
};

template <std::size_t I, class H, class... T> constexpr auto &field(Fields<H, T...> &f) {
  if constexpr (I == 0)
    return f.head;
  else
    return field<I - 1>(f.tail);
}

// Fields of a frame for R(P...): the result is absent when R is void.
template <class R, class... P> struct FieldList {
  template <class... Extra> using With = Fields<P..., R, Extra...>;
};
template <class... P> struct FieldList<void, P...> {
  template <class... Extra> using With = Fields<P..., Extra...>;
};

template <class R, class... P> struct Signature {
  using Result = R;
  static constexpr std::size_t kParams = sizeof...(P);
  template <class... Extra> using Frame = typename FieldList<R, P...>::template With<Extra...>;
};

// Deduced from the parameter and result types one by one, which leaves behind
// the attributes that the C library puts on its function types.
template <class R, class... P> Signature<R, P...> signature_of(R (*)(P...));
template <auto Fn> using SignatureOf = decltype(signature_of(Fn));

// True when every field is whole words and they follow each other without gaps.
template <class F> constexpr bool is_packed(std::size_t end) {
  if (end % kWord != 0) return false;
  for (std::size_t i = 0, at = 0; i < F::kCount; i++) {
    if (F::offset(i) != at) return false;
    at = i + 1 < F::kCount ? F::offset(i + 1) : end;
    if (at % kWord != 0) return false;
  }
  return true;
}

template <class Sig, class... Extra> struct CheckedFrame {
  using Type = typename Sig::template Frame<Extra...>;
  static_assert(std::is_standard_layout_v<Type> && std::is_trivially_copyable_v<Type>);
  static_assert(is_packed<Type>(sizeof(Type)), "every frame field must be whole words");
};

// The frame of the plain form for target Fn, and of the error-number form.
template <auto Fn> using PlainFrame = typename CheckedFrame<SignatureOf<Fn>>::Type;
template <auto Fn> using ErrnoFrame = typename CheckedFrame<SignatureOf<Fn>, ErrorWords>::Type;

// Calls Fn with the frame's parameters and stores its result, if any, after them.
template <auto Fn, class Frame, std::size_t... I> void invoke(Frame &f, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<typename SignatureOf<Fn>::Result>)
    Fn(field<I>(f)...);
  else
    field<sizeof...(I)>(f) = Fn(field<I>(f)...);
}

// Plain trampoline body: parameters in, result out, nothing else.
template <auto Fn> void call(void *v) {
  using Sig = SignatureOf<Fn>;
  invoke<Fn>(*static_cast<PlainFrame<Fn> *>(v), std::make_index_sequence<Sig::kParams>{});
}

// Error-number trampoline body: errno is cleared before the call and its value
// afterwards lands in the first error word as an int.
template <auto Fn> void call_errno(void *v) {
  using Sig = SignatureOf<Fn>;
  auto &f = *static_cast<ErrnoFrame<Fn> *>(v);
  errno = 0;
  invoke<Fn>(f, std::make_index_sequence<Sig::kParams>{});
  int err = errno;
  std::memcpy(&field<ErrnoFrame<Fn>::kCount - 1>(f)[0], &err, sizeof err);
}

// Whether a frame's size and field offsets are those of its published table.
template <class F, std::size_t N> constexpr bool frame_is(std::size_t size, const std::size_t (&offsets)[N]) {
  if (sizeof(F) != size || F::kCount != N) return false;
  for (std::size_t i = 0; i < N; i++)
    if (F::offset(i) != offsets[i]) return false;
  return true;
}

} // namespace zk::fci::detail

#endif
