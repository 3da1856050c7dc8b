import { describe, expect, it } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { galleryPublicUrl, publicBaseUrl } from "./public-url";

describe("publicBaseUrl", () => {
  it.each([
    ["https://shop.example.com", "https://shop.example.com"],
    ["  https://shop.example.com/api/v2/?x=1#top  ", "https://shop.example.com"],
    ["https://shop.example.com:443/", "https://shop.example.com"],
    ["http://shop.example.com:8080/api", "http://shop.example.com:8080"],
    ["HTTPS://Shop.Example.COM", "https://shop.example.com"],
    // The cloud shop run locally publishes on the local front end.
    ["http://localhost:5000", "http://localhost:4200"],
    ["http://127.0.0.1:5000/api", "http://localhost:4200"],
    ["https://localhost", "http://localhost:4200"],
    ["http://localhost:4200/", "http://localhost:4200"],
    ["http://127.0.0.1:4200", "http://127.0.0.1:4200"],
    // Nothing usable: the built-in address.
    ["", defaultEndpoint],
    ["   ", defaultEndpoint],
    ["shop.example.com", defaultEndpoint],
    ["localhost:5000", defaultEndpoint],
    ["mailto:studio@example.com", defaultEndpoint],
  ])("%j gives %s", (address, base) => {
    expect(publicBaseUrl(address)).toBe(base);
  });

  it.each([null, undefined])("%s gives the built-in address", (address) => {
    expect(publicBaseUrl(address)).toBe(defaultEndpoint);
  });
});

describe("galleryPublicUrl", () => {
  it.each([
    ["https://shop.example.com", "a1B2c3D4e5F6", "https://shop.example.com/g/a1B2c3D4e5F6"],
    ["https://shop.example.com///", "abc", "https://shop.example.com/g/abc"],
    // Everything but letters, digits and - _ . ! ~ * ' ( ) is percent-encoded from its UTF-8 bytes.
    ["http://localhost:4200", "a b/c?d#é", "http://localhost:4200/g/a%20b%2Fc%3Fd%23%C3%A9"],
    ["http://localhost:4200", "x-_.!~*'()", "http://localhost:4200/g/x-_.!~*'()"],
  ])("%s and %j give %s", (base, id, url) => {
    expect(galleryPublicUrl(base, id)).toBe(url);
  });
});
