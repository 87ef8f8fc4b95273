// Signature codes of the host interfaces and the C types they stand for.
//
// The host's interface libraries describe every entry by a list of integer
// codes (result first, then one per argument after the object handle). The
// loader hands these codes to the library's signature check unchanged; here
// they also give each entry pointer and each stub its C type, so that one
// table line fixes both what is checked and what is called.
#pragma once

#include <cstdint>

namespace hostlink {

class Member;

using HostCallback = void (*)();

template <int C>
struct Code;
template <>
struct Code<0> {
    using type = void;
};
template <>
struct Code<1> {
    using type = void *;
};
template <>
struct Code<2> {
    using type = void **;
};
template <>
struct Code<3> {
    using type = int;
};
template <>
struct Code<4> {
    using type = int *;
};
template <>
struct Code<5> {
    using type = const double *;
};
template <>
struct Code<6> {
    using type = double *;
};
template <>
struct Code<7> {
    using type = const int *;
};
template <>
struct Code<8> {
    using type = int *;
};
template <>
struct Code<9> {
    using type = const char *;
};
template <>
struct Code<10> {
    using type = char *;
};
template <>
struct Code<11> {
    using type = const char *;
};
template <>
struct Code<12> {
    using type = char *;
};
template <>
struct Code<13> {
    using type = double;
};
template <>
struct Code<14> {
    using type = double *;
};
template <>
struct Code<15> {
    using type = int;
};
template <>
struct Code<17> {
    using type = char *;
};
template <>
struct Code<18> {
    using type = char;
};
template <>
struct Code<19> {
    using type = char *;
};
template <>
struct Code<20> {
    using type = int *;
};
template <>
struct Code<21> {
    using type = int *;
};
template <>
struct Code<22> {
    using type = double *;
};
template <>
struct Code<23> {
    using type = std::int64_t;
};
template <>
struct Code<25> {
    using type = std::int64_t *;
};
template <>
struct Code<51> {
    using type = const int *;
};
template <>
struct Code<52> {
    using type = int *;
};
template <>
struct Code<55> {
    using type = const char *const *;
};
template <>
struct Code<56> {
    using type = char **;
};
template <>
struct Code<59> {
    using type = HostCallback;
};

// The pointer type of an entry with result code R and argument codes A.
// A text result (12) comes back in the caller's buffer, which follows the
// counted arguments and is returned.
template <int R, int... A>
struct Sig {
    using Fn = typename Code<R>::type (*)(void *, typename Code<A>::type...);
    static constexpr int argc = sizeof...(A);
};
template <int... A>
struct Sig<12, A...> {
    using Fn = char *(*)(void *, typename Code<A>::type..., char *);
    static constexpr int argc = sizeof...(A);
};

// Longest code list of any entry (result and 13 or 14 arguments).
inline constexpr int kMaxCodes = 16;

struct EntryDesc {
    const char *name;      // interface name, given to the signature check
    bool cname;            // looked up under "C" + name
    int argc;              // arguments after the handle (the buffer of a text result not counted)
    int codes[kMaxCodes];  // result first
    void (*bind)(void *address);
    void (*unbind)();  // back to the stub
};

void memberStubReport(Member &m, int index);

// The stub bound in place of an entry that the library does not confirm:
// it reports through the member's error rule and returns a typed zero.
template <Member *M, int I, int R, int... A>
struct Stub {
    static typename Code<R>::type call(void *, typename Code<A>::type...)
    {
        memberStubReport(*M, I);
        if constexpr (R != 0) return typename Code<R>::type{};
    }
};
template <Member *M, int I, int... A>
struct Stub<M, I, 12, A...> {
    static char *call(void *, typename Code<A>::type..., char *)
    {
        memberStubReport(*M, I);
        return nullptr;
    }
};

}  // namespace hostlink
