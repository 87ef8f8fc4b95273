* A maximised QP with a QUADOBJ section (one half x'Qx, lower triangle).
NAME          QPMAX
OBJSENSE
    MAX
ROWS
 N  OBJ
 L  LIM
 G  LOW
COLUMNS
    A         OBJ       1.0            LIM       1.0
    B         OBJ       2.0            LIM       1.0
    B         LOW       1.0
    C         LOW       1.0
RHS
    RHS       LIM       4.0            LOW       -1.0
BOUNDS
 UP BND       A         3.0
 LO BND       C         -2.0
QUADOBJ
    A         A         -4.0
    A         B         1.0
    B         B         -2.0
    C         C         -1.0
ENDATA
