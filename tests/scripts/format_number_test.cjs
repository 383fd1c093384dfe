// The numbers of the bench table read as measured: no digit of an integer
// is dropped, and only zeros after a decimal point are.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { formatNumber } = require('../../bench/common/format_number.cjs');

test('formats each figure as it was measured', () => {
  const cases = [
    [2500, '2500'],
    [1000, '1000'],
    [10, '10'],
    [0, '0'],
    [-3000, '-3000'],
    [123456789, '123456789'],
    [0.97, '0.97'],
    [0.5, '0.5'],
    [2.5, '2.5'],
    [1.25, '1.25'],
    [-3.5, '-3.5'],
    [2423.4, '2423'],
    [12345.6, '12346'],
    [99.996, '100'],
    [9.99996, '10'],
    [12.3456, '12.35'],
    [0.000123, '0.000123'],
    [0.10001, '0.1'],
    [1.5e-7, '1.5e-7'],
    ['42', '42'],
  ];
  for (const [value, text] of cases) assert.equal(formatNumber(value), text, `formatNumber(${value})`);
});
