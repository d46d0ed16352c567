#pragma once

namespace tarn
{

#if defined (__GNUC__) && ! defined (__clang__) && (defined (__x86_64__) || defined (__i386__)) \
     && ! defined (__SANITIZE_THREAD__)
 /** Set where code may carry variants compiled for wider vector registers than
     the build's baseline and pick one while running. */
 #define TARN_CPU_DISPATCH 1

/** The processor has AVX (256-bit registers); asked once. */
inline bool cpuHasAvx() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx");
    return has;
}

/** The processor has AVX-512 with its 128- and 256-bit forms (32 vector
    registers of every width); asked once. */
inline bool cpuHasAvx512() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
    return has;
}
#else
 #define TARN_CPU_DISPATCH 0
#endif

} // namespace tarn
