// Times on the synchronisation page. History times always read the Belgian French way, so one
// entry shows the same text in every language; the last check follows the page's language.

const entryTime = new Intl.DateTimeFormat("fr-BE", {
  day: "2-digit",
  month: "2-digit",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
});

/** "04/03/2025 06:06:07" in the local time zone. */
export function entryTimeText(at: string): string {
  const time = new Date(at);
  return Number.isNaN(time.getTime()) ? at : entryTime.format(time);
}

/**
 * A time of day with seconds in the platform's format for the language code. A code the platform
 * does not take (the "C" locale gives "C") falls back to its default format rather than failing.
 */
export function timeOfDayText(time: number, language: string | undefined): string {
  try {
    return new Date(time).toLocaleTimeString(language);
  } catch {
    return new Date(time).toLocaleTimeString();
  }
}
