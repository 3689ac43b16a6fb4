' A compile error names its line.
Dim x
x = 1
If x Then x = 2 Else x = 3 ' expect compile error: Invalid token: 'Else'.
