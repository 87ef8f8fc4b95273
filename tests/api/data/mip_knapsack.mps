* A small MIP: integer columns in a marker block with and without bounds,
* and integer bound kinds.
NAME          MIPKNAP
ROWS
 N  PROFIT
 L  WEIGHT
 G  COVER
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    ITEM1     PROFIT    -5.0           WEIGHT    3.0
    ITEM2     PROFIT    -4.0           WEIGHT    2.0
    ITEM2     COVER     1.0
    ITEM3     PROFIT    -3.0           WEIGHT    1.0
    MARKER                 'MARKER'                 'INTEND'
    SLACK     PROFIT    0.5            COVER     1.0
    COUNT     WEIGHT    1.0
RHS
    RHS       WEIGHT    7.0            COVER     1.0
BOUNDS
 UP BND       ITEM2     10.0
 LI BND       ITEM3     2.0
 UI BND       COUNT     6.0
 BV BND       SLACK
ENDATA
