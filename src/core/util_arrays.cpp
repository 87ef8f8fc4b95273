/*
 * In-place shifts and rotations of array segments, plus the index correction that goes with
 * removing an entry. The bounds differ between the routines: some include the last position,
 * others stop before it.
 */
#include "core/util_misc.h"

namespace {

// Swaps the adjacent blocks a..b and b+1..c, both inclusive, by rotating left. Only the lengths
// come from a, b and c; the data starts at arr[first].
template <class T>
void juggle(T *arr, int a, int b, int c, int first)
{
    const int k = b - a + 1;
    if (k < 1 || c <= b) return;
    const int length = c - a + 1;
    int g = k;
    int h = length;
    while (g != h) {
        if (g > h)
            g -= h;
        else
            h -= g;
    }
    const int end = first + length;
    // The rotation splits into gcd(k, length) cycles, each needing one saved element. Blocks of 2
    // and 3 form one cycle: 1 2 3 4 5 becomes 3 4 5 1 2.
    for (int s = first; s < first + g; ++s) {
        const T saved = arr[s];
        int j = s;
        for (;;) {
            int next = j + k;
            if (next >= end) next -= length;
            if (next == s) break;
            arr[j] = arr[next];
            j = next;
        }
        arr[j] = saved;
    }
}

}  // namespace

void decrementIndicesInterval(int from, int to, int threshold, int *idx)
{
    for (int i = from; i < to; ++i)
        if (idx[i] > threshold) idx[i] -= 1;
}

void moveBunchCoefsByOneBack(int a, int b, double *arr)
{
    if (b <= a) return;
    const double last = arr[b];
    for (int i = b; i > a; --i) arr[i] = arr[i - 1];
    arr[a] = last;
}

// The segment is first-1..end-1, so first must be at least 1; first = 1, end = 4 turns a b c d
// into b c d a.
void moveBunchCoefsByOneForw(int first, int end, double *arr)
{
    if (end <= first) return;
    const double head = arr[first - 1];
    for (int i = first; i < end; ++i) arr[i - 1] = arr[i];
    arr[end - 1] = head;
}

void block_int_exchange_juggling_Bentley(int *arr, int a, int b, int c, int first) { juggle(arr, a, b, c, first); }
void block_dbl_exchange_juggling_Bentley(double *arr, int a, int b, int c, int first) { juggle(arr, a, b, c, first); }
