* A QCQP: a quadratic objective and two quadratic constraints.
NAME          QCQP
ROWS
 N  OBJ
 L  BALL
 G  HYPER
 E  LIN
COLUMNS
    X         OBJ       1.0            LIN       1.0
    Y         OBJ       -1.0           LIN       1.0
    Z         BALL      1.0
RHS
    RHS       BALL      9.0            HYPER     1.0
    RHS       LIN       1.0
BOUNDS
 FR BND       X
 FR BND       Y
 UP BND       Z         4.0
QUADOBJ
    X         X         2.0
    X         Y         0.5
QCMATRIX BALL
    X         X         1.0
    Y         Y         1.0
    X         Y         0.25
QCMATRIX HYPER
    X         Y         1.0
    Z         Z         3.0
ENDATA
