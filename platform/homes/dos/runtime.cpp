// What the compiler and the header-only parts of the C++ library expect from a C
// library, for a program that has none.
#include "platform/homes/dos/dos.h"

#include <cstddef>

extern "C" {

// Written as string instructions so that the compiler cannot turn them back into calls
// to themselves. ES equals DS throughout the program.
void *memset(void *target, int value, std::size_t count)
{
    void *cursor = target;
    asm volatile("addr32 rep stosb" : "+D"(cursor), "+c"(count) : "a"(value) : "memory");
    return target;
}

// Four bytes a step, then the rest: the file calls copy and compare a write's last bytes
// each time.
void *memcpy(void *target, const void *source, std::size_t count)
{
    void *to = target;
    std::size_t words = count / 4;
    asm volatile("addr32 rep movsl\n\tmovl %k3, %%ecx\n\taddr32 rep movsb"
                 : "+D"(to), "+S"(source), "+c"(words)
                 : "r"(count % 4)
                 : "memory");
    return target;
}

void *memmove(void *target, const void *source, std::size_t count)
{
    if (target <= source)
        return memcpy(target, source, count);
    void *to = static_cast<char *>(target) + count - 1;
    const void *from = static_cast<const char *>(source) + count - 1;
    asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return target;
}

int memcmp(const void *left, const void *right, std::size_t count)
{
    // One string instruction for the run of equal four-byte steps, another for the bytes
    // of the step that differs (or those left over), then the first byte that differs.
    const unsigned char *a = static_cast<const unsigned char *>(left);
    const unsigned char *b = static_cast<const unsigned char *>(right);
    std::size_t words = count / 4;
    std::size_t rest = count % 4;
    if (words != 0) {
        bool same = true;
        asm volatile("addr32 repe cmpsl" : "+S"(a), "+D"(b), "+c"(words), "=@ccz"(same) : : "memory");
        if (!same) {
            a -= 4;
            b -= 4;
            rest = 4;
        }
    }
    if (rest == 0)
        return 0;
    asm volatile("addr32 repe cmpsb" : "+S"(a), "+D"(b), "+c"(rest) : : "memory", "cc");
    return a[-1] == b[-1] ? 0 : a[-1] < b[-1] ? -1 : 1;
}

void *memchr(const void *bytes, int value, std::size_t count)
{
    if (count == 0)
        return nullptr;
    const unsigned char *at = static_cast<const unsigned char *>(bytes);
    asm volatile("addr32 repne scasb" : "+D"(at), "+c"(count) : "a"(value) : "memory", "cc");
    return at[-1] == static_cast<unsigned char>(value) ? const_cast<unsigned char *>(at - 1) : nullptr;
}

std::size_t strlen(const char *text)
{
    std::size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count;
}

} // extern "C"
