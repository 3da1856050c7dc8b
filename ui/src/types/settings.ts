export interface OwnerConfig {
  name: string;
  companyName: string;
  address: string;
  email: string;
  logoPath: string;
  watermarkPath: string;
}

/** The studio's settings as the page holds them; every key may be absent or null. */
export interface AppSettings {
  apiKey?: string | null;
  owner?: OwnerConfig | null;
  dataFolder?: string | null;
  localRootFolder?: string | null;
  serverEndpoint?: string | null;
}
