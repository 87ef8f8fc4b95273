// Stand-in for the math library's service routines (buffer release and
// thread controls). Our backend keeps no internal buffers, so releasing them
// is a no-op; thread counts are recorded so that callers can read them back.
#pragma once

void MKL_Free_Buffers();
void mkl_set_num_threads(int n);
int mkl_get_max_threads();
void mkl_set_dynamic(int flag);
int mkl_get_dynamic();
