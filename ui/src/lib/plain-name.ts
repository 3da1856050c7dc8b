/**
 * Why a name taken from stored or peer data cannot stand for one file or folder inside its
 * parent, or null when it can. Such names are joined below the root folder, so they must never
 * climb out of it, name the parent itself or carry a separator of either system.
 */
export function notPlainName(value: string): string | null {
  if (value === "" || value === "." || value === "..") return "it is empty or a dot name";
  if (/[/\\\0]/.test(value)) return "it holds a slash, a backslash or a NUL";
  return null;
}

/**
 * Why a folder-relative path such as "thumbnails/x.jpg" would not stay inside its folder, or
 * null: each of its parts, split at "/" and at "\", must be a plain name.
 */
export function notInsidePath(path: string): string | null {
  for (const part of path.split(/[/\\]/)) {
    const problem = notPlainName(part);
    if (problem) return `its part ${JSON.stringify(part)} is not a plain name: ${problem}`;
  }
  return null;
}
