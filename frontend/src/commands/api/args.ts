// Helpers that fix how optional argument keys travel: always present, null when absent.

export const orNull = <T>(value: T | null | undefined): T | null => (value === undefined ? null : value);
