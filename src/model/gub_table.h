// Generalized-upper-bound (GUB) sets of an instance: linear constraints that
// allow at most one (inequality set) or exactly one (equality set) of a group
// of binary variables to be 1. The table is detected once per mixed-integer
// run of the serial methods and kept in the instance's gub_table; the serial
// branching and the task engine's GUB branching rule read it only through
// the iterators below, so it sits on this floor, below both.
//
// A table holds 0 sets or more; every getter and iterator accepts a null
// table as one with 0 sets.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;

struct MinlpGubType {
    int32_t num_gubs;
    int32_t *is_inequality;  // [num_gubs] 0 equality (sum = 1), 1 inequality (sum <= 1)
    int32_t *con_index;      // [num_gubs] the application constraint of each set
    int32_t *num_members;    // [num_gubs] at least 2
    int32_t *order;          // [num_gubs] set indices, largest sets first
    int32_t *member_start;   // [num_gubs + 1] prefix sums of num_members
    int32_t *members;        // [member_start[num_gubs]] variable indices in Jacobian order
    int32_t capacity;        // room of the three per-set arrays filled during detection
};

// Detects the sets of vc's problem (its Jacobian structure and values must
// be prepared) and stores the table in vc->gub_table at once, destroying a
// table that was there, so that an unwind part-way leaves the half-built
// table to the instance's release. Never null. Unwinds with -503 when memory
// runs out.
MinlpGubType *GUBconstruct(VR_context *vc);
// Frees the arrays and the record; null is ignored. The caller clears the
// pointer it held (vc->gub_table: GUBrelease).
void GUBdestruct(MinlpGubType *table);
// Destroys vc->gub_table and clears it (the model floor's part of an
// instance's release; also run when a mixed-integer run ends).
void GUBrelease(VR_context *vc);

int32_t GUBgetNumberGubs(const MinlpGubType *table);
// 1 for an equality set, else 0 (also for g out of range).
int GUBisEquality(const MinlpGubType *table, int32_t g);
// The constraint of set g, -1 for g out of range.
int32_t GUBgetConNumber(const MinlpGubType *table, int32_t g);
// The set of constraint `con`, -1 when none.
int32_t GUBgetGubNumber(const MinlpGubType *table, int32_t con);
// Number of members of set g, 0 for g out of range.
int32_t GUBgetNumberVars(const MinlpGubType *table, int32_t g);

// Iterators; each cursor starts at -1.
// The set at the next position of the set order (largest sets first), or -1
// past the end.
int32_t GUBiterNextGub(const MinlpGubType *table, int32_t *it);
// The next member of set g, or -1 past the set's end.
int32_t GUBiterNextVar(const MinlpGubType *table, int32_t g, int32_t *it);
// From position *it + 1 of the set order, the first set that contains
// variable j (the cursor left at its position), or -1 with the cursor at the
// end.
int32_t GUBiterNextGubWithVar(const MinlpGubType *table, int32_t j, int32_t *it);

// Debug dump ("--- BEGIN DUMP of MINLP GUB ..."); nothing for a null file.
void GUBdump(std::FILE *file, const MinlpGubType *table, const char *title);
