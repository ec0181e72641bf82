#pragma once
// The banded report engine: bands of elements laid out in 1/120 inch, painted to a
// printer, the print preview window or a PDF file.
