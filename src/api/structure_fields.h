// Fields of the problem structure (linear, quadratic, conic, callbacks).
#pragma once

#define VRN_API_STRUCTURE_FIELDS
#define VRN_API_STRUCTURE_SOLVE_FIELDS
