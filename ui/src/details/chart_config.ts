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
const HOUR_TICKS = Array.from({ length: 13 }, (_, hour) => hour);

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
        y: {
          min: 0,
          max: 12,
          // A grid line every hour; on a chart this low, thirteen labels
          // would overlap, so every third hour carries one.
          ticks: {
            stepSize: 1,
            autoSkip: false,
            font: { size: 10 },
            callback: (value) => (Number(value) % 3 === 0 ? value : ''),
          },
          // chart.js would thin the ticks out on a chart this low.
          afterBuildTicks: (axis) => {
            axis.ticks = HOUR_TICKS.map((value) => ({ value }));
          },
        },
      },
      plugins: {
        legend: { display: false },
        tooltip: { callbacks: { label: tooltipLine } },
      },
    },
  };
}
