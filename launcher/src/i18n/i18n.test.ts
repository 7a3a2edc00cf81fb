import { describe, expect, it } from 'vitest';
import { formatDate, formatNumber, formatRelativeTime } from './format';
import { createI18n, LOADERS, localeOf, pickLanguage, prepareI18n, switchLanguage } from './index';
import {
  acceptLanguage,
  chooseLanguage,
  LANGUAGES,
  textDirection,
  type Language,
  type LanguageChoice,
} from './languages';
import de from './locales/de';
import en from './locales/en';

type Catalogue = Record<string, unknown>;

function flatten(value: Catalogue, prefix = ''): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [key, inner] of Object.entries(value)) {
    if (typeof inner === 'string') texts.set(prefix + key, inner);
    else for (const [k, v] of flatten(inner as Catalogue, `${prefix}${key}.`)) texts.set(k, v);
  }
  return texts;
}

const PLURAL = /^(.*)_(zero|one|two|few|many|other)$/;

// Plural texts grouped by their key without the form: "search.results" -> {one, other}.
function split(texts: Map<string, string>) {
  const plain = new Map<string, string>();
  const plurals = new Map<string, Map<string, string>>();
  for (const [key, text] of texts) {
    const match = PLURAL.exec(key);
    if (match) {
      const forms = plurals.get(match[1]!) ?? new Map<string, string>();
      forms.set(match[2]!, text);
      plurals.set(match[1]!, forms);
    } else {
      plain.set(key, text);
    }
  }
  return { plain, plurals };
}

// Names only: a language may format a value its own way ("{{count, number}}").
function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{\{\s*([\w.]+)\s*(?:,[^}]*)?\}\}/g)].map((m) => m[1]!))].sort();
}

// A plural form may leave the number out only where it stands for one number ("one" in Japanese
// is never used; "one" in Russian also covers 21 and 31, so it must show the count).
function formForOneNumber(language: string, category: string): boolean {
  const rules = new Intl.PluralRules(language);
  let numbers = 0;
  for (let n = 0; n <= 1000; n += 1) if (rules.select(n) === category) numbers += 1;
  return numbers === 1;
}

function catalogueProblems(language: Language, messages: Catalogue): string[] {
  const problems: string[] = [];
  const english = split(flatten(en as unknown as Catalogue));
  const own = split(flatten(messages));
  for (const key of english.plain.keys()) if (!own.plain.has(key)) problems.push(`${key}: missing`);
  for (const key of own.plain.keys()) if (!english.plain.has(key)) problems.push(`${key}: not in English`);
  for (const [key, text] of own.plain) {
    const source = english.plain.get(key);
    if (source === undefined) continue;
    if (text.trim() === '' || text !== text.trim()) problems.push(`${key}: empty or padded`);
    if (placeholders(text).join() !== placeholders(source).join()) {
      problems.push(`${key}: placeholders ${placeholders(text)} instead of ${placeholders(source)}`);
    }
    // Three words or more exactly as in English were not translated.
    if (text === source && source.split(/\s+/).length >= 3) problems.push(`${key}: still English`);
  }
  const categories = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  for (const key of english.plurals.keys()) if (!own.plurals.has(key)) problems.push(`${key}_*: missing`);
  for (const [key, forms] of own.plurals) {
    const source = english.plurals.get(key);
    if (!source) {
      problems.push(`${key}_*: not in English`);
      continue;
    }
    if ([...forms.keys()].sort().join() !== [...categories].sort().join()) {
      problems.push(`${key}: forms ${[...forms.keys()]} instead of ${categories}`);
    }
    const wanted = placeholders([...source.values()].join(' '));
    for (const [category, text] of forms) {
      const names = placeholders(text);
      const optional = formForOneNumber(language, category) ? ['count'] : [];
      const missing = wanted.filter((name) => !names.includes(name) && !optional.includes(name));
      const extra = names.filter((name) => !wanted.includes(name));
      if (missing.length || extra.length || text.trim() === '') {
        problems.push(`${key}_${category}: placeholders ${names} instead of ${wanted}`);
      }
    }
  }
  return problems;
}

describe('the language choice', () => {
  it.each<[string[], Language, string]>([
    [['de-DE', 'en'], 'de', 'de-DE'],
    [['fr-FR', 'DE-at'], 'fr', 'fr-FR'],
    [['sw', 'it-CH'], 'it', 'it-CH'],
    [['sw', 'xx'], 'en', 'en'],
    [[], 'en', 'en'],
    [['C'], 'en', 'en'],
    [['en-GB', 'de'], 'en', 'en-GB'],
    // Chinese: traditional for Taiwan, Hong Kong, Macao and the Hant script, else simplified.
    [['zh-TW'], 'zh-tw', 'zh-TW'],
    [['zh-Hant'], 'zh-tw', 'zh-Hant'],
    [['zh-HK'], 'zh-tw', 'zh-HK'],
    [['zh-Hant-HK'], 'zh-tw', 'zh-Hant-HK'],
    [['zh-MO'], 'zh-tw', 'zh-MO'],
    [['zh-CN'], 'zh', 'zh-CN'],
    [['zh-SG'], 'zh', 'zh-SG'],
    [['zh-Hans-HK'], 'zh', 'zh-Hans-HK'],
    [['zh'], 'zh', 'zh'],
    [['yue-HK'], 'zh-tw', 'yue-HK'],
    // One Portuguese for Brazil and Portugal; dates follow the person's own.
    [['pt-BR'], 'pt', 'pt-BR'],
    [['pt-PT'], 'pt', 'pt-PT'],
    // Old codes and the way a desktop writes its locale.
    [['iw-IL'], 'he', 'he-IL'],
    [['in'], 'id', 'id'],
    [['ar_EG.UTF-8'], 'ar', 'ar-EG'],
    [['sr@latin', 'uk_UA'], 'uk', 'uk-UA'],
    [['fa-IR'], 'fa', 'fa-IR'],
    [['ur-PK'], 'ur', 'ur-PK'],
    [['nb-NO', 'sv-SE'], 'sv', 'sv-SE'],
    [['MS-my'], 'ms', 'ms-MY'],
  ])('%j: %s (%s)', (preferred, language, locale) => {
    expect(chooseLanguage(preferred)).toEqual({ language, locale });
    expect(pickLanguage(preferred)).toBe(language);
  });

  it('offers every language of the bundle list, each with its own file', () => {
    expect(LANGUAGES).toHaveLength(33);
    expect(Object.keys(LOADERS).sort()).toEqual(LANGUAGES.filter((l) => l !== 'en').sort());
  });

  it.each<[Language, 'rtl' | 'ltr']>([
    ['ar', 'rtl'],
    ['fa', 'rtl'],
    ['he', 'rtl'],
    ['ur', 'rtl'],
    ['en', 'ltr'],
    ['ja', 'ltr'],
    ['hi', 'ltr'],
    ['zh-tw', 'ltr'],
  ])('%s runs %s', (language, direction) => {
    expect(textDirection(language)).toBe(direction);
  });

  it.each<[LanguageChoice, string]>([
    [{ language: 'ja', locale: 'ja' }, 'ja, en;q=0.9'],
    [{ language: 'pt', locale: 'pt-BR' }, 'pt-BR, pt;q=0.9, en;q=0.8'],
    [{ language: 'zh-tw', locale: 'zh-HK' }, 'zh-HK, zh-TW;q=0.9, en;q=0.8'],
    [{ language: 'en', locale: 'en-GB' }, 'en-GB, en;q=0.9'],
    [{ language: 'en', locale: 'en' }, 'en'],
  ])('asks the services for %j with %s', (choice, header) => {
    expect(acceptLanguage(choice)).toBe(header);
  });
});

describe('the page', () => {
  function page() {
    return { documentElement: { lang: 'en', dir: '' } } as unknown as Document;
  }

  it.each<[string[], string, string, string]>([
    [['ar-EG'], 'ar-EG', 'rtl', 'الرئيسية'],
    [['he'], 'he', 'rtl', 'בית'],
    [['ja-JP'], 'ja-JP', 'ltr', 'ホーム'],
    [['fr'], 'fr', 'ltr', 'Accueil'],
  ])('in %j is marked %s and %s before it shows its words', async (preferred, lang, dir, home) => {
    const doc = page();
    const ready = prepareI18n(chooseLanguage(preferred), doc);
    expect([doc.documentElement.lang, doc.documentElement.dir]).toEqual([lang, dir]);
    const i18n = await ready;
    expect(i18n.t('tabs.home')).toBe(home);
    expect(localeOf(i18n)).toBe(lang);
  });

  it('goes back to English, left to right, when a bundle does not load', async () => {
    const doc = page();
    const i18n = createI18n();
    const broken = { ...LOADERS };
    (LOADERS as Record<string, unknown>).ar = () => Promise.reject(new Error('gone'));
    try {
      await switchLanguage(i18n, { language: 'ar', locale: 'ar' }, doc);
    } finally {
      Object.assign(LOADERS, broken);
    }
    expect(i18n.language).toBe('en');
    expect([doc.documentElement.lang, doc.documentElement.dir]).toEqual(['en', 'ltr']);
    expect(i18n.t('tabs.games')).toBe('Games');
  });

  it('falls back to English for a language it does not have', async () => {
    const i18n = createI18n();
    await switchLanguage(i18n, 'sw');
    expect(i18n.t('tabs.games')).toBe('Games');
  });
});

describe('the message catalogue', () => {
  it.each(LANGUAGES.filter((language) => language !== 'en'))(
    '%s has every English text, no other, with the same placeholders and its own plural forms',
    async (language) => {
      const messages = (await LOADERS[language as Exclude<Language, 'en'>]()).default;
      expect(catalogueProblems(language, messages as unknown as Catalogue)).toEqual([]);
    },
  );

  it('finds what a bundle lacks or adds', () => {
    const broken = structuredClone(de) as unknown as Catalogue;
    delete (broken.tabs as Catalogue).games;
    (broken.tabs as Catalogue).extra = 'Extra';
    (broken.catalog as Catalogue).pin = '{{app}} anheften';
    (broken.home as Catalogue).noPins = en.home.noPins;
    delete (broken.search as Catalogue).results_one;
    (broken.search as Catalogue).results_few = '{{count}} Treffer';
    expect(catalogueProblems('de', broken)).toEqual([
      'tabs.games: missing',
      'tabs.extra: not in English',
      'catalog.pin: placeholders app instead of name',
      'home.noPins: still English',
      'search.results: forms other,few instead of one,other',
    ]);
  });
});

describe('plural forms through Intl.PluralRules', () => {
  // "#" stands for the count as the language writes numbers (Intl.NumberFormat).
  it.each<[Language, number, string]>([
    ['en', 1, '# result'],
    ['en', 1234, '# results'],
    ['de', 1, '# Treffer'],
    ['ar', 0, 'لا نتائج'],
    ['ar', 1, 'نتيجة واحدة'],
    ['ar', 2, 'نتيجتان'],
    ['ar', 3, '# نتائج'],
    ['ar', 11, '# نتيجة'],
    ['ar', 100, '# نتيجة'],
    ['ru', 1, '# результат'],
    ['ru', 3, '# результата'],
    ['ru', 5, '# результатов'],
    ['ru', 21, '# результат'],
    ['pl', 1, '# wynik'],
    ['pl', 2, '# wyniki'],
    ['pl', 5, '# wyników'],
    ['pl', 22, '# wyniki'],
    ['cs', 1, '# výsledek'],
    ['cs', 3, '# výsledky'],
    ['cs', 5, '# výsledků'],
    ['uk', 1, '# результат'],
    ['uk', 4, '# результати'],
    ['uk', 11, '# результатів'],
    ['fr', 0, '# résultat'],
    ['fr', 2, '# résultats'],
    ['fr', 1000000, '# de résultats'],
    ['ja', 1, '# 件の結果'],
    ['he', 2, 'שתי תוצאות'],
    ['he', 3, '# תוצאות'],
    ['fa', 2, '# نتیجه'],
    ['bn', 5, '#টি ফলাফল'],
  ])('%s, %d: %s', async (language, count, text) => {
    const i18n = createI18n();
    await switchLanguage(i18n, language);
    expect(i18n.t('search.results', { count })).toBe(
      text.replace('#', new Intl.NumberFormat(language).format(count)),
    );
  });
});

describe('dates and relative times through Intl', () => {
  const now = Date.UTC(2027, 2, 1, 12, 0, 0);

  it.each<[string, number, string]>([
    ['en', now - 20_000, 'now'],
    ['en', now - 5 * 60_000, '5 minutes ago'],
    ['en', now - 2 * 3_600_000, '2 hours ago'],
    ['en', now - 26 * 3_600_000, 'yesterday'],
    ['en', now + 3 * 86_400_000, 'in 3 days'],
    ['en', now - 14 * 86_400_000, '2 weeks ago'],
    ['en', now - 90 * 86_400_000, '3 months ago'],
    ['de', now - 26 * 3_600_000, 'gestern'],
    ['ja', now - 5 * 60_000, '5 分前'],
    ['ar', now - 2 * 3_600_000, 'قبل ساعتين'],
    ['ru', now - 5 * 60_000, '5 минут назад'],
  ])('%s: %d is %s', (locale, when, text) => {
    expect(formatRelativeTime(when, now, locale)).toBe(text);
  });

  it.each<[string, string]>([
    ['en-US', 'Mar 1, 2027'],
    ['en-GB', '1 Mar 2027'],
    ['de', '01.03.2027'],
    ['ja', '2027/03/01'],
    ['fa', '۱۰ اسفند ۱۴۰۵'],
  ])('writes the date in %s as %s', (locale, text) => {
    expect(formatDate(now, locale, { dateStyle: 'medium', timeZone: 'UTC' })).toBe(text);
  });

  it('writes numbers with the language\'s digits', () => {
    expect(formatNumber(1234, 'fa')).toBe('۱٬۲۳۴');
    expect(formatNumber(1234, 'mr')).toBe('१,२३४');
    expect(formatNumber(1234, 'bn')).toBe('১,২৩৪');
    expect(formatNumber(1234, 'hi')).toBe('1,234');
  });
});
