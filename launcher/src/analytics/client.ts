// The analytics client as the launcher uses it, over the product-analytics library. The library's
// build that never loads scripts from elsewhere is bundled and loaded on demand, so the page's
// script policy ('self' only) holds.

export interface AnalyticsClient {
  distinctId(): string;
  sessionId(): string;
  capture(event: string, properties?: Record<string, unknown>): void;
  register(properties: Record<string, unknown>): void;
  optOut(): void;
}

export interface AnalyticsSettings {
  key: string;
  origin: string;
}

type Library = (typeof import('posthog-js/no-external'))['default'];

// The library is set up once per page; consent given again after a refusal reuses it.
let library: Promise<Library> | null = null;

async function setUp(settings: AnalyticsSettings): Promise<Library> {
  const { default: posthog } = await import('posthog-js/no-external');
  await new Promise<void>((resolve) => {
    posthog.init(settings.key, {
      api_host: settings.origin,
      persistence: 'localStorage',
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      disable_session_recording: true,
      disable_surveys: true,
      disable_product_tours: true,
      disable_conversations: true,
      disable_web_experiments: true,
      disable_external_dependency_loading: true,
      advanced_disable_flags: true,
      loaded: () => resolve(),
    });
  });
  return posthog;
}

export async function loadAnalyticsClient(settings: AnalyticsSettings): Promise<AnalyticsClient> {
  library ??= setUp(settings).catch((error: unknown) => {
    library = null; // tried again at the next consent or start
    throw error;
  });
  const posthog = await library;
  // A refusal given earlier is kept by the library; the consent given now replaces it.
  if (posthog.has_opted_out_capturing()) posthog.opt_in_capturing({ captureEventName: false });
  return {
    distinctId: () => posthog.get_distinct_id(),
    sessionId: () => posthog.get_session_id(),
    capture: (event, properties) => void posthog.capture(event, properties),
    register: (properties) => posthog.register(properties),
    optOut: () => posthog.opt_out_capturing(),
  };
}
