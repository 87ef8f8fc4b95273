* A small LP: every row type, ranges on E, L and G rows, a free row,
* an objectX0e constant and every continuous bound kind.
NAME          LPRANGES
ROWS
 N  COST
 E  BALANCE
 L  CAPACITY
 G  DEMAND
 L  SPREAD
 N  FREEROW
 E  NEGRANGE
COLUMNS
    X1        COST      1.5            BALANCE   1.0
    X1        CAPACITY  2.0
    X2        COST      -2.25          DEMAND    1.0
    X2        FREEROW   3.0            NEGRANGE  1.0
    LONGCOLUMNNAMEÁ  COST  0.125       SPREAD    -1.0
    LONGCOLUMNNAME1  BALANCE  0.0
    X4        CAPACITY  1.0            DEMAND    0.5
    X5        SPREAD    1.0            NEGRANGE  2.0
    X6        COST      0.0
RHS
    RHS       COST      -7.5
    RHS       BALANCE   4.0            CAPACITY  10.0
    RHS       DEMAND    1.0            SPREAD    3.0
    RHS       NEGRANGE  6.0
RANGES
    RNG       BALANCE   2.0            CAPACITY  -4.0
    RNG       DEMAND    -3.5           NEGRANGE  -1.5
BOUNDS
 UP BND       X1        8.0
 LO BND       X2        -3.0
 UP BND       X2        5.0
 FR BND       LONGCOLUMNNAME1
 MI BND       X4
 UP BND       X4        2.5
 FX BND       X5        1.25
 MI BND       X6
ENDATA
