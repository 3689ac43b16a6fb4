' Leaving a Finally part by Exit is a runtime error, reported at the Try it leaves.
Function F
  Try ' expect runtime error: Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause
  Finally
    Exit Function
  End Try
End Function
F
