' Names are resolved when the code runs.
Dim x
x = Nobody + 1 ' expect runtime error: Undeclared identifier: 'Nobody'
