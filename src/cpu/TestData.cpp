#include "cpu/TestData.h"

#include <cstdlib>

namespace {

const char FILL_ALPHABET_BASE = 96;  // draw % 27 + 96: '`' (becomes a space) to 'z'
const char FILL_SPACE = ' ';

template <typename T>
T* AllocateTestArray() {
    return static_cast<T*>(std::malloc(TESTDATA_SIZE * sizeof(T)));
}

// A zero element would make a divisor or a whole chain of operations trivial.
template <typename T>
T NonZero(T value) {
    return value == 0 ? T(1) : value;
}

// The wrap-around is done on unsigned values, where it is defined; only the
// finished bit pattern is read as a signed number.
int IntElement(std::minstd_rand& rng) {
    DWORD first = rng();
    DWORD second = rng();
    return static_cast<int>((first << 17) + second);
}

INT64 Int64Element(std::minstd_rand& rng) {
    UINT64 value = rng();
    for (int i = 0; i < 3; ++i) value = (value << 15) + rng();
    return static_cast<INT64>(value);
}

// rand() is called in two statements: as operands of one expression their
// order would be unspecified, and the arrays would differ between compilers.
template <typename T>
T RealElement(std::minstd_rand& rng) {
    int high = std::rand();
    int low = std::rand();
    T draw = static_cast<T>(rng());
    return static_cast<T>(high) * T(1000.0) + static_cast<T>(low) + draw / T(10000.0);
}

template <typename T, typename MakeElement>
T* BuildTestArray(MakeElement makeElement) {
    std::minstd_rand rng(TESTDATA_SEED);
    T* array = AllocateTestArray<T>();
    if (array == nullptr) return nullptr;
    for (int i = 0; i < TESTDATA_SIZE; ++i) array[i] = NonZero<T>(makeElement(rng));
    return array;
}

}  // namespace

int* SetUpRandomIntArray() { return BuildTestArray<int>(IntElement); }

INT64* SetUpRandomInt64Array() { return BuildTestArray<INT64>(Int64Element); }

float* SetUpRandomflArray() { return BuildTestArray<float>(RealElement<float>); }

double* SetUpRandomdArray() { return BuildTestArray<double>(RealElement<double>); }

int compare(const void* first, const void* second) {
    const UCHAR* a = static_cast<const UCHAR*>(first);
    const UCHAR* b = static_cast<const UCHAR*>(second);
    int difference = 0;
    for (;; ++a, ++b) {
        difference = static_cast<int>(*b) - static_cast<int>(*a);
        if (difference != 0 || *a == 0) break;
    }
    if (difference < 0) return -1;
    return difference > 0 ? 1 : 0;
}

void NEWFillRandomData(UCHAR* pbDataBuffer, int iSize) {
    std::minstd_rand rng(TESTDATA_SEED);
    for (int i = 0; i < iSize; ++i) {
        char letter = static_cast<char>(rng() % 27 + FILL_ALPHABET_BASE);
        pbDataBuffer[i] = letter == FILL_ALPHABET_BASE ? FILL_SPACE : letter;
    }
}
