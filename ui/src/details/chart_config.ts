// The chart.js configuration of the day and night chart: twelve months, a
// "Day" and a "Night" bar side by side in each, the axis from 0 to 12 with
// longer bars cut off at the top, no legend, and the tooltip line
// "02:17 hours of day".
import type { ChartConfiguration, TooltipItem } from 'chart.js';
import { MONTHS, type DayNightSeries } from './chart_data';
import { hoursText } from './format';

/** 144/255, the bars' opacity. */
const BAR_ALPHA = 144 / 255;
export const DAY_COLOUR = `rgba(147, 197, 253, ${BAR_ALPHA})`;
export const NIGHT_COLOUR = `rgba(37, 99, 235, ${BAR_ALPHA})`;
export const ASPECT_RATIO = 5;

const HALVES = ['day', 'night'] as const;

export function tooltipLine(item: Pick<TooltipItem<'bar'>, 'datasetIndex' | 'parsed'>): string {
  return hoursText(item.parsed.y ?? 0, HALVES[item.datasetIndex] ?? 'day');
}

export function chartConfig(series: DayNightSeries): ChartConfiguration<'bar', number[], string> {
  return {
    type: 'bar',
    data: {
      labels: [...MONTHS],
      datasets: [
        { label: 'Day', data: series.day, backgroundColor: DAY_COLOUR },
        { label: 'Night', data: series.night, backgroundColor: NIGHT_COLOUR },
      ],
    },
    options: {
      responsive: true,
      maintainAspectRatio: true,
      aspectRatio: ASPECT_RATIO,
      // The panel is rebuilt at every refresh of its server; bars that grew
      // anew each time would flicker.
      animation: false,
      scales: {
        y: { min: 0, max: 12, ticks: { stepSize: 1 } },
      },
      plugins: {
        legend: { display: false },
        tooltip: { callbacks: { label: tooltipLine } },
      },
    },
  };
}
