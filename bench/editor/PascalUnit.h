// The generated Pascal unit the editor benchmarks share.
#pragma once

#include <QString>

namespace qzv::bench {

// 20-line routines with comments, strings, numbers and nested blocks, repeated to ALines lines.
inline QString pascalUnit(int ALines)
{
    using namespace Qt::StringLiterals;
    const QString routine = uR"x({ Routine %1: sums the values
  and reports them }
procedure Report%1(const Values: array of Integer; Caption: string);
var
  I, Total: Integer;
begin
  Total := $FF + 1.5e3; // start value
  for I := 0 to High(Values) do
  begin
    if Values[I] > 0 then
      Total := Total + Values[I]
    else
      Writeln('Skipped ''', I, ''''#13#10);
  end;
  try
    Writeln(Caption, ': ', Total);
  except
    on E: Exception do Writeln('Error (* not a comment *)');
  end;
end;
)x"_s;
    const int routineLines = int(routine.count(u'\n'));
    QString text;
    for (int i = 0, lines = 0; lines < ALines; ++i, lines += routineLines)
        text += routine.arg(i);
    return text;
}

} // namespace qzv::bench
