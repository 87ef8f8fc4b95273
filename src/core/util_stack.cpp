/*
 * Implements a fixed-capacity integer stack whose record and item array are separate allocations,
 * made and freed together. A push raises top before writing and a pop lowers it after reading, so
 * top stays on the newest value.
 */
#include "core/alloc.h"
#include "core/util_misc.h"

Stack *StackConstruct(VR_context *vc, int capacity)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(Stack)));
    auto *stack = static_cast<Stack *>(raw);
    stack->vc = vc;
    stack->capacity = capacity > 0 ? capacity : 0;
    stack->top = -1;
    try {
        vrn_malloc_int(vc, &stack->items, stack->capacity);
    } catch (...) {
        // The caller has no pointer to the record yet, so it is freed here before the exception
        // continues.
        vrn_free(&raw);
        throw;
    }
    return stack;
}

void StackDestruct(Stack *stack)
{
    if (stack == nullptr) return;
    vrn_free_int(&stack->items);
    void *raw = stack;
    vrn_free(&raw);
}

int StackPush(int value, Stack *stack)
{
    if (stack == nullptr) return -2;
    // One slot stays unused: a stack of capacity c holds c - 1 values.
    if (stack->top + 1 >= stack->capacity - 1) return -1;
    stack->items[++stack->top] = value;
    return 0;
}

int StackPop(Stack *stack)
{
    if (stack == nullptr) return -2;
    if (stack->top < 0) return -1;
    return stack->items[stack->top--];
}

int StackGetSize(const Stack *stack) { return stack == nullptr ? 0 : stack->top + 1; }
