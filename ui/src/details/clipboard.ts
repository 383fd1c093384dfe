// Writes a text to the system clipboard. A failure is not reported.
export function copyText(text: string): void {
  try {
    void navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // No clipboard in this context: nothing to report.
  }
}
