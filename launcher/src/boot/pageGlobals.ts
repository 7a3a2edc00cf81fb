// Globals the boot script gives the page. Each is defined once, neither writable nor configurable,
// so no later script can replace it; a page that defined the name first keeps its own.
export function defineGlobalOnce(scope: object, name: string, value: unknown): boolean {
  try {
    Object.defineProperty(scope, name, { value, writable: false, configurable: false, enumerable: true });
    return true;
  } catch {
    return false;
  }
}
