{ One rule for integer results in every operator and routine: an Integer result that does not
  fit becomes an Int64, exact; an Int64 result that does not fit is EIntOverflow. }
var x, y, z, d;

function Pow2(n);
var i;
begin
  Result := 1;
  for i := 1 to n do
    Result := Result * 2;
end;

begin
  x := -2147483647 - 1;
  d := -1;
  ShowMessage(-x);                                    { expect: 2147483648 }
  ShowMessage(x div -1);                              { expect: 2147483648 }
  ShowMessage(x div d);                               { expect: 2147483648 }
  ShowMessage(x mod d);                               { expect: 0 }
  ShowMessage(Abs(x));                                { expect: 2147483648 }
  ShowMessage(Sqr(x));                                { expect: 4611686018427387904 }
  z := 2147483647;
  Inc(z);
  ShowMessage(z);                                     { expect: 2147483648 }

  y := (Pow2(62) - 1) + Pow2(62);
  ShowMessage(y);                                     { expect: 9223372036854775807 }
  try ShowMessage(y + y) except on E: EIntOverflow do ShowMessage('y + y: ' + E.Message); end;   { expect: y + y: Integer overflow }
  try ShowMessage(y + 1) except on E: EIntOverflow do ShowMessage('y + 1: ' + E.Message); end;   { expect: y + 1: Integer overflow }
  try ShowMessage(y * 2) except on E: EIntOverflow do ShowMessage('y * 2: ' + E.Message); end;   { expect: y * 2: Integer overflow }
  z := 1;
  try Inc(z, y) except on E: EIntOverflow do ShowMessage('Inc: ' + E.Message); end;             { expect: Inc: Integer overflow }
  ShowMessage(z);                                     { expect: 1 }

  y := -y - 1;
  ShowMessage(y);                                     { expect: -9223372036854775808 }
  try ShowMessage(-y) except on E: EIntOverflow do ShowMessage('-y: ' + E.Message); end;         { expect: -y: Integer overflow }
  try ShowMessage(y * -1) except on E: EIntOverflow do ShowMessage('y * -1: ' + E.Message); end; { expect: y * -1: Integer overflow }
  try ShowMessage(y div d) except on E: EIntOverflow do ShowMessage('div: ' + E.Message); end;   { expect: div: Integer overflow }
  ShowMessage(y mod d);                               { expect: 0 }
  try ShowMessage(y - 1) except on E: EIntOverflow do ShowMessage('y - 1: ' + E.Message); end;   { expect: y - 1: Integer overflow }
  try Dec(y) except on E: EIntOverflow do ShowMessage('Dec: ' + E.Message); end;                 { expect: Dec: Integer overflow }
  try ShowMessage(Abs(y)) except on E: EIntOverflow do ShowMessage('Abs: ' + E.Message); end;    { expect: Abs: Integer overflow }
  try ShowMessage(Sqr(Pow2(32))) except on E: EIntOverflow do ShowMessage('Sqr: ' + E.Message); end;   { expect: Sqr: Integer overflow }
  ShowMessage(Sqr(Pow2(31) - 1));                     { expect: 4611686014132420609 }
  ShowMessage(y + 1);                                 { expect: -9223372036854775807 }
  ShowMessage(y * 1);                                 { expect: -9223372036854775808 }
  ShowMessage(Abs(y + 1));                            { expect: 9223372036854775807 }
  ShowMessage(y - y);                                 { expect: 0 }

  { An overflow that nobody catches stops the script where it happened. }
  y := Pow2(62);
  ShowMessage(y + y);   { expect runtime error: Integer overflow }
end;
