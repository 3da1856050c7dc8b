/** Built-in address of the Quorvane cloud shop, used while the settings hold none. */
export const defaultEndpoint = "https://api.quorvane.com";
