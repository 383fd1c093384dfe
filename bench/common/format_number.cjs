// How scripts/bench writes a figure's number in its table: an integer as it
// is; any other number to four significant digits (at least every digit
// before the point), without the zeros that end its decimals.
'use strict';

function formatNumber(value) {
  const v = Number(value);
  if (!Number.isFinite(v) || Number.isInteger(v)) return String(v);
  const magnitude = Math.abs(v);
  // Below 1 toPrecision keeps four significant digits (0.0001234); from 1 on
  // toFixed keeps the whole integer part (12345.6 stays 12346, not 1.235e+4).
  const text = magnitude < 1 ? v.toPrecision(4) : v.toFixed(Math.max(0, 3 - Math.floor(Math.log10(magnitude))));
  if (text.includes('e')) return text.replace(/\.?0+e/, 'e');
  return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text;
}

module.exports = { formatNumber };
