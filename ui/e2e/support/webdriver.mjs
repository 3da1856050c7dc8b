// The window-test client, shared with the native window tests: the page's window tests, their
// helpers and the screenshot scripts reach it through this module alone.
export * from "../../../tests/support/webdriver.mjs";
