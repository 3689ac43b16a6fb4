{ Real results follow the platform's floating point with its exceptions unmasked: overflow is
  EOverflow, an operation without a value EInvalidOp, division by zero EZeroDivide, in every
  operator and routine alike. }
var x, z;
begin
  x := 1e308;
  z := 0;
  try ShowMessage(1e308 * 10) except on E: EOverflow do ShowMessage('* ' + E.Message); end;   { expect: * Floating point overflow }
  try ShowMessage(x + x) except on E: EOverflow do ShowMessage('+ ' + E.Message); end;        { expect: + Floating point overflow }
  try ShowMessage(-x - x) except on E: EOverflow do ShowMessage('- ' + E.Message); end;       { expect: - Floating point overflow }
  try ShowMessage(x / 0.5e-308) except on E: EOverflow do ShowMessage('/ ' + E.Message); end; { expect: / Floating point overflow }
  try ShowMessage(x * 3) except on E: EOverflow do ShowMessage('x * 3 ' + E.Message); end;    { expect: x * 3 Floating point overflow }
  try ShowMessage(Sqr(x)) except on E: EOverflow do ShowMessage('Sqr ' + E.Message); end;     { expect: Sqr Floating point overflow }
  try ShowMessage(Exp(1000)) except on E: EOverflow do ShowMessage('Exp ' + E.Message); end;  { expect: Exp Floating point overflow }
  try ShowMessage(0.0 / 0) except on E: EInvalidOp do ShowMessage('0/0 ' + E.Message); end;   { expect: 0/0 Invalid floating point operation }
  try ShowMessage(z / z) except on E: EInvalidOp do ShowMessage('z/z ' + E.Message); end;     { expect: z/z Invalid floating point operation }
  try ShowMessage(Sqrt(-1)) except on E: EInvalidOp do ShowMessage('Sqrt ' + E.Message); end; { expect: Sqrt Invalid floating point operation }
  try ShowMessage(1.5 / z) except on E: EZeroDivide do ShowMessage('1.5/0 ' + E.Message); end;  { expect: 1.5/0 Floating point division by zero }
  try ShowMessage(Ln(0)) except on E: EZeroDivide do ShowMessage('Ln ' + E.Message); end;      { expect: Ln Floating point division by zero }
  try ShowMessage(x * 2) except on E: EMathError do ShowMessage(E.ClassName); end;              { expect: EOverflow }
  ShowMessage(x * 1.5 / 2);                                                                    { expect: 7.5E+307 }
  ShowMessage(x - x);                                                                          { expect: 0 }
  ShowMessage(x * 10);   { expect runtime error: Floating point overflow }
end;
