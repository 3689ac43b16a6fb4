' Exit only where its construct encloses it.
Sub S
  Exit For ' expect compile error: Invalid "Exit" instruction
End Sub
