#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Deterministic benchmark corpora: prose-like text from small built-in word lists.

Each kind of text is built as a pool of a few thousand random paragraphs (fixed seed), and a
corpus of any size is a seeded random sequence of pool paragraphs, encoded with Python's codecs
into the source encoding and cut to the exact size at a character boundary. Same version, kind,
encoding and size always give the same bytes, so corpora can be cached between runs.

Usage: gen_corpus.py KIND ENCODING SIZE OUTFILE   (SIZE like 4096, 64K, 4M, 1G)
"""

import os
import random
import sys
import zlib

# Bump when the generated text changes, so that cached corpora are not reused.
VERSION = 1

# ---------------------------------------------------------------- word lists

ENGLISH = """
the of and to a in is it you that he was for on are with as his they be at one have this from
or had by not word but what some we can out other were all there when up use your how said an
each she which do their time if will way about many then them write would like so these her
long make thing see him two has look more day could go come did number sound no most people my
over know water than call first who may down side been now find any new work part take get
place made live where after back little only round man year came show every good me give our
under name very through just form sentence great think say help low line differ turn cause much
mean before move right boy old too same tell does set three want air well also play small end
put home read hand port large spell add even land here must big high such follow act why ask
men change went light kind off need house picture try us again animal point mother world near
build self earth father head stand own page should country found answer school grow study still
learn plant cover food sun four between state keep eye never last let thought city tree cross
farm hard start might story saw far sea draw left late run while press close night real life
few north open seem together next white children begin got walk example ease paper group always
music those both mark often letter until mile river car feet care second book carry took science
eat room friend began idea fish mountain stop once base hear horse cut sure watch color face
wood main enough plain girl usual young ready above ever red list though feel talk bird soon
body dog family direct pose leave song measure door product black short numeral class wind
question happen complete ship area half rock order fire south problem piece told knew pass since
top whole king space heard best hour better true during hundred five remember step early hold
west ground interest reach fast verb sing listen six table travel less morning ten simple
several vowel toward war lay against pattern slow center love person money serve appear road
map rain rule govern pull cold notice voice unit power town fine certain fly fall lead cry dark
machine note wait plan figure star box noun field rest correct able pound done beauty drive
stood contain front teach week final gave green quick develop ocean warm free minute strong
special mind behind clear tail produce fact street inch multiply nothing course stay wheel full
force blue object decide surface deep moon island foot system busy test record boat common gold
possible plane stead dry wonder laugh thousand ago ran check game shape equate hot miss brought
heat snow tire bring yes distant fill east paint language among
""".split()
ENGLISH_FUNCTION = "the of and to a in is it that was for on as with by at from".split()
ENGLISH_SPICE = ["don't", "it's", "we're", "they'll", "isn't", "well-known", "so-called",
                 "e.g.", "i.e.", "etc.", "Mr.", "Dr.", "U.S.", "O'Brien", "twenty-one"]
ENGLISH_NAMES = "Alice Bob Carol David Emma Frank Grace Henry Isabel John Kate London Paris Monday March".split()
# Rare in English text, but they do appear: the corpus is "mostly" ASCII.
ENGLISH_RARE = ["café", "naïve", "résumé", "façade", "—", "coöperate", "fiancée"]

FRENCH = """le la les un une des et est dans pour avec sur pas plus que qui être avoir fait été
il elle nous vous ils on ce cette mais ou donc ni car tout faire dire voir aller venir prendre
temps jour homme femme enfant ville pays monde maison travail main porte nuit vie chose
très où déjà après même français élève fenêtre garçon château forêt hôpital île noël cœur sœur
œuvre à là ça voilà première dernière théâtre écrire lumière problème système réponse
""".split()
GERMAN = """der die das und ist nicht mit für auf dem den ein eine über größer schön grün
ich du er sie es wir ihr zu von sich auch als noch nach bei aus wie nur so dann haben werden
sein Zeit Jahr Mann Frau Kind Haus Stadt Land Welt Hand Tag Nacht Leben gut neu alt
Straße Mädchen Bäcker Übung Öffnung Fußball müssen können würde hören Käse Brötchen weiß
""".split()
SPANISH = """el la los las de y en que por para con una año niño señor mañana corazón canción
no se lo como pero sus le ya o este si porque esta entre cuando muy sin sobre ser tiene todo
hay donde quien desde nos durante uno ni contra otros ese eso casa ciudad mundo vida tiempo
además también está aquí allí después jamás información árbol pájaro ¿qué ¡hola música
""".split()
POLISH_CZECH = """że się jest nie ale już może będzie łódź źródło żółw gęś książka
příliš žluťoučký kůň úpěl ďábelské ódy čeština řeka dobře""".split()
RUSSIAN = """и в не на я что тот быть с он а весь это как она по но они к у ты из мы за вы
так же от сказать этот который мочь человек о один ещё бы такой только себя своё какой когда
уже для вот кто да говорить год знать мой до или если время рука нет самый ни стать большой
даже другой наш свой ну под где дело есть сам раз чтобы два там чем глаз жизнь первый день
""".split()
GREEK = """και το η ο να είναι του της με που για τα στο δεν θα από ένα μια τον στην σε
αλλά όταν πολύ μας έχει ήταν όλα κάθε μέρα χρόνος άνθρωπος θάλασσα ουρανός φως καρδιά
λόγος γλώσσα ελληνικά πόλη σπίτι νερό δρόμος""".split()
CHINESE = """我们 你们 他们 今天 明天 昨天 时间 工作 学习 生活 问题 发展 经济 社会 国家 人民 政府
世界 中国 北京 上海 城市 农村 学校 学生 老师 朋友 家庭 孩子 父母 电脑 手机 网络 信息 技术
科学 文化 历史 语言 文字 书籍 报纸 新闻 天气 春天 夏天 秋天 冬天 早上 晚上 公司 市场 价格
银行 医院 医生 身体 健康 重要 简单 困难 美丽 快乐 安静 热闹 已经 正在 可以 应该 需要 希望
认为 知道 觉得 开始 结束 继续 进行 提高 解决 完成 参加 发现 研究 使用 出现 变化 通过 关于
因为 所以 但是 虽然 如果 而且 还是 或者 非常 比较 一起 一直 自己 什么 怎么 为什么 这里 那里
山 水 火 风 雨 花 草 树 鸟 鱼 马 牛 人 心 手 口 大 小 多 少 好 新 老 高 长 的 了 在 是 有 和 也 都 很 就
""".split()
CHINESE_PUNCT = ["，", "，", "，", "、", "："]
CHINESE_END = ["。", "。", "。", "！", "？", "；"]
JA_NOUNS = """私 彼 彼女 先生 学生 友達 家族 会社 学校 大学 電車 駅 東京 大阪 京都 日本 世界 時間 今日
明日 昨日 毎日 朝 夜 天気 雨 雪 山 川 海 花 桜 猫 犬 本 新聞 手紙 映画 音楽 料理 仕事 勉強
旅行 電話 写真 問題 質問 答え 言葉 意味 気持ち 心 話 店 部屋 窓 道 町 国 人 子供 名前 場所
コーヒー テレビ パソコン メール ニュース ホテル レストラン コンピューター インターネット
""".split()
JA_PARTICLES = ["は", "が", "を", "に", "で", "と", "の", "も", "から", "まで", "へ"]
JA_VERBS = """行きます 来ます 見ます 食べます 飲みます 読みます 書きます 話します 聞きます 買います
待ちます 思います 考えます 分かります 始まります 終わります 使います 作ります 持っています
住んでいます 働いています 勉強しています 行きました 見ました 食べました 読みました 書きました
です でした あります ありました います いました なりました 好きです 大切です 難しいです
面白いです 美しいです 新しいです 静かでした""".split()
JA_CONNECT = ["しかし、", "そして、", "また、", "それから、", "たとえば、", "実は、", "だから、"]
WESTERN_LATIN1 = FRENCH + GERMAN + SPANISH + """o os as um uma não são também coração
ação informação português irmão então você cidade città perché così più però già
""".split()
WESTERN_1252_PUNCT = ["“", "”", "‘", "’", "–", "—", "…", "€"]
LOANWORDS_5PCT = ["café", "naïve", "résumé", "façade", "fiancée", "piñata", "jalapeño", "crème",
                  "brûlée", "déjà", "vu", "über", "doppelgänger", "Zoë", "Müller", "José",
                  "François", "Dvořák", "Søren", "Ångström", "São", "Paulo", "Kraków", "Malmö",
                  "entrée", "soupçon", "protégé", "señor", "Gödel", "Erdős"]
EMOJI = ["😀", "🎉", "👍", "🚀", "❤️", "🌍", "🍣", "🐍", "✨", "🙂"]

# ---------------------------------------------------------------- paragraph builders


def wrap(words, width=72):
    """Joins words into lines of at most `width` characters."""
    lines, line, n = [], [], 0
    for w in words:
        if line and n + 1 + len(w) > width:
            lines.append(" ".join(line))
            line, n = [], 0
        n += len(w) + (1 if line else 0)
        line.append(w)
    if line:
        lines.append(" ".join(line))
    return "\n".join(lines) + "\n\n"


def spaced_sentence(rng, vocab, lo=5, hi=18, comma=0.08, extra=None, extra_p=0.0, quotes=None):
    words = []
    for _ in range(rng.randint(lo, hi)):
        if extra and rng.random() < extra_p:
            words.append(rng.choice(extra))
        else:
            words.append(rng.choice(vocab))
        if rng.random() < comma:
            words[-1] += ","
    words[0] = words[0][:1].upper() + words[0][1:]
    words[-1] = words[-1].rstrip(",") + rng.choice(".....?!;")
    if quotes and rng.random() < 0.1:
        words[0] = quotes[0] + words[0]
        words[-1] += quotes[1]
    return words


def english_paragraph(rng, rare_p=0.0005):
    vocab = ENGLISH + ENGLISH_FUNCTION * 6
    words = []
    for _ in range(rng.randint(2, 7)):
        s = spaced_sentence(rng, vocab, extra=ENGLISH_SPICE + ENGLISH_NAMES, extra_p=0.04,
                            quotes=('"', '"'))
        if rng.random() < 0.15:
            s.insert(rng.randrange(len(s)), str(rng.randint(2, 2024)))
        if rng.random() < 0.05:
            i = rng.randrange(len(s))
            s[i] = "(" + s[i].strip(",.;?!") + ")"
        words += s
    words = [rng.choice(ENGLISH_RARE) if rng.random() < rare_p else w for w in words]
    return wrap(words)


def accented_paragraph(rng):
    """English prose in which about 5% of the characters are not ASCII."""
    vocab = ENGLISH + ENGLISH_FUNCTION * 6
    words = []
    for _ in range(rng.randint(2, 7)):
        s = spaced_sentence(rng, vocab, extra=LOANWORDS_5PCT, extra_p=0.21, quotes=("“", "”"))
        s = [w.replace("'", "’") for w in s]
        if rng.random() < 0.2:
            s.insert(rng.randrange(1, len(s) + 1), "—")
        if rng.random() < 0.1:
            s.insert(rng.randrange(len(s)), rng.choice(["€%d" % rng.randint(1, 999), "%d°C" % rng.randint(-9, 40), "½", "×", "©"]))
        words += s
    return wrap(words)


WESTERN_ONLY_LATIN1 = [w for w in WESTERN_LATIN1 if max(map(ord, w)) < 256]


def western_paragraph(rng, cp1252=True):
    words = []
    for _ in range(rng.randint(2, 6)):
        s = spaced_sentence(rng, WESTERN_LATIN1 if cp1252 else WESTERN_ONLY_LATIN1, comma=0.1,
                            quotes=rng.choice([("“", "”"), ("«\u00a0", "\u00a0»"), ("‘", "’")])
                            if cp1252 else ("«", "»"))
        if cp1252 and rng.random() < 0.25:
            s.insert(rng.randrange(1, len(s) + 1), rng.choice(WESTERN_1252_PUNCT))
        if rng.random() < 0.1:
            s.insert(rng.randrange(len(s)), str(rng.randint(1, 999)) + ("\u00a0€" if cp1252 else "\u00a0£"))
        words += s
    return wrap(words)


def cjk_sentence(rng, vocab, lo, hi):
    out = []
    for _ in range(rng.randint(lo, hi)):
        out.append(rng.choice(vocab))
        if rng.random() < 0.1:
            out.append(rng.choice(CHINESE_PUNCT))
    if out[-1] in CHINESE_PUNCT:
        out.pop()
    return "".join(out) + rng.choice(CHINESE_END)


def chinese_paragraph(rng):
    text = "".join(cjk_sentence(rng, CHINESE, 6, 18) for _ in range(rng.randint(2, 6)))
    if rng.random() < 0.2:
        text = "“" + text + "”"
    if rng.random() < 0.15:
        text = "%d年%d月%d日，" % (rng.randint(1990, 2024), rng.randint(1, 12), rng.randint(1, 28)) + text
    return "\u3000\u3000" + text + "\n"


def japanese_sentence(rng):
    parts = []
    if rng.random() < 0.3:
        parts.append(rng.choice(JA_CONNECT))
    for _ in range(rng.randint(1, 4)):
        parts.append(rng.choice(JA_NOUNS) + rng.choice(JA_PARTICLES))
        if rng.random() < 0.15:
            parts.append("、")
    parts.append(rng.choice(JA_VERBS))
    s = "".join(parts)
    if rng.random() < 0.1:
        s = "「" + s + "」と言いました"
    if rng.random() < 0.08:
        s = "%d年%d月に" % (rng.randint(1990, 2024), rng.randint(1, 12)) + s
    return s + rng.choice("。。。。？！")


def japanese_paragraph(rng):
    return "\u3000" + "".join(japanese_sentence(rng) for _ in range(rng.randint(2, 7))) + "\n"


def mixed_paragraph(rng):
    """One paragraph in one of several scripts, with an occasional emoji."""
    lang = rng.randrange(8)
    if lang == 0:
        p = english_paragraph(rng, rare_p=0.002)
    elif lang == 1:
        p = western_paragraph(rng)
    elif lang == 2:
        p = wrap(sum((spaced_sentence(rng, POLISH_CZECH) for _ in range(rng.randint(2, 5))), []))
    elif lang in (3, 4):
        p = wrap(sum((spaced_sentence(rng, RUSSIAN, quotes=("«", "»")) for _ in range(rng.randint(2, 6))), []))
    elif lang == 5:
        p = wrap(sum((spaced_sentence(rng, GREEK) for _ in range(rng.randint(2, 6))), []))
    elif lang == 6:
        p = chinese_paragraph(rng)
    else:
        p = japanese_paragraph(rng)
    spaces = [i for i, c in enumerate(p) if c == " "]
    if spaces and rng.random() < 0.3:
        i = rng.choice(spaces)
        p = p[:i] + " " + rng.choice(EMOJI) + p[i:]
    elif rng.random() < 0.1:
        p = p[:-1] + rng.choice(EMOJI) + p[-1:]
    return p


HINDI = """और का की के में है हैं से को पर यह वह एक नहीं भी था थी थे हम आप वे कि तो
भारत दिल्ली मुंबई सरकार लोग समय काम देश शहर गाँव पानी किताब विद्यालय छात्र शिक्षक परिवार
बच्चे दोस्त घर सड़क बाज़ार आज कल सुबह शाम रात दिन साल महीना बहुत अच्छा बड़ा छोटा नया पुराना
जाना आना करना देखना पढ़ना लिखना बोलना सुनना खाना पीना रहना मिलना सोचना समझना""".split()


def hindi_paragraph(rng):
    """Devanagari prose, sentences ending with a danda."""
    sentences = []
    for _ in range(rng.randint(2, 6)):
        words = spaced_sentence(rng, HINDI)
        words[-1] = words[-1].rstrip(".?!;") + "।"
        sentences += words
    return wrap(sentences)


# ---------------------------------------------------------------- text that changes script often
# Real files switch script every word or two: markup and CSV around CJK text, Japanese with
# digits and Latin words, chat with emoji, subtitles with tags.

def _word(rng, script):
    if script == "en":
        return rng.choice(ENGLISH)
    if script == "western":
        return rng.choice(WESTERN_LATIN1)
    if script == "ru":
        return rng.choice(RUSSIAN)
    if script == "el":
        return rng.choice(GREEK)
    if script == "zh":
        return rng.choice(CHINESE)
    if script == "ja":
        return rng.choice(JA_NOUNS) + rng.choice(JA_PARTICLES)
    if script == "emoji":
        return rng.choice(EMOJI)
    return str(rng.randint(0, 9999))


def switching_paragraph(rng, scripts, weights):
    """Runs of one to three words, each run in a script drawn anew."""
    words = []
    for _ in range(rng.randint(20, 80)):
        script = rng.choices(scripts, weights)[0]
        words += [_word(rng, script) for _ in range(rng.randint(1, 3))]
        if rng.random() < 0.08:
            words[-1] += rng.choice(",.;:!?")
    return wrap(words)


def wordmix_paragraph(rng):
    return switching_paragraph(rng, ["en", "western", "ru", "el", "zh", "ja", "emoji", "num"],
                               [4, 2, 2, 1, 2, 2, 1, 1])


def ja_spaced_paragraph(rng):
    """Japanese words between ASCII spaces, digits and Latin words (SHIFT_JIS and EUC-JP only)."""
    return switching_paragraph(rng, ["ja", "en", "num"], [6, 2, 1])


def zh_spaced_paragraph(rng):
    return switching_paragraph(rng, ["zh", "en", "num"], [6, 2, 1])


def western_switching_paragraph(rng):
    return switching_paragraph(rng, ["en", "western"], [1, 1])


def markup_paragraph(rng):
    """Short CJK runs inside markup: table rows of a page."""
    rows = []
    for _ in range(rng.randint(3, 10)):
        cells = []
        for _ in range(rng.randint(2, 5)):
            script = rng.choice(["zh", "ja", "ja", "num", "en"])
            text = "".join(_word(rng, script) for _ in range(rng.randint(1, 3)))
            cells.append('<td class="c%d">%s</td>' % (rng.randint(1, 9), text))
        rows.append("<tr>" + "".join(cells) + "</tr>")
    return "\n".join(rows) + "\n"


def emoji_latin_paragraph(rng):
    """Chat: Latin words with an emoji every few words."""
    return switching_paragraph(rng, ["en", "en", "western", "emoji"], [5, 1, 1, 2])


KINDS = {
    "hindi": hindi_paragraph,
    "english": english_paragraph,
    "mixed": mixed_paragraph,
    "japanese": japanese_paragraph,
    "chinese": chinese_paragraph,
    "western": western_paragraph,
    "latin1": lambda rng: western_paragraph(rng, cp1252=False),
    "accented": accented_paragraph,
    "wordmix": wordmix_paragraph,
    "ja-spaced": ja_spaced_paragraph,
    "zh-spaced": zh_spaced_paragraph,
    "western-switching": western_switching_paragraph,
    "markup": markup_paragraph,
    "emoji-latin": emoji_latin_paragraph,
}

POOL_PARAGRAPHS = 3000

# ---------------------------------------------------------------- corpus assembly


def paragraph_pool(kind, encoding):
    rng = random.Random(zlib.crc32(("pool:%s:%d" % (kind, VERSION)).encode()))
    texts = [KINDS[kind](rng) for _ in range(POOL_PARAGRAPHS)]
    return texts, [t.encode(encoding) for t in texts]  # strict: a word list bug fails here


def fit_prefix(text, encoding, room):
    """The longest character prefix of `text` whose encoding fits in `room` bytes."""
    lo, hi = 0, len(text)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if len(text[:mid].encode(encoding)) <= room:
            lo = mid
        else:
            hi = mid - 1
    return text[:lo].encode(encoding)


def generate(kind, encoding, size, out):
    """Writes exactly `size` bytes of `kind` text encoded in `encoding` to the binary file `out`."""
    texts, pool = paragraph_pool(kind, encoding)
    rng = random.Random(zlib.crc32(("order:%s:%d" % (kind, VERSION)).encode()))
    unit = len("\n".encode(encoding))
    written = 0
    while True:
        batch = rng.choices(range(len(pool)), k=256)
        for i in batch:
            p = pool[i]
            if written + len(p) > size:
                tail = fit_prefix(texts[i], encoding, size - written - unit)
                pad = (size - written - len(tail)) // unit
                tail += "\n".encode(encoding) * pad
                out.write(tail)
                written += len(tail)
                if written != size:
                    raise ValueError("size %d is not a whole number of %s units" % (size, encoding))
                return
            out.write(p)
            written += len(p)


def parse_size(s):
    s = s.strip().upper().removesuffix("IB").removesuffix("B")
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(s[-1:], 1)
    return int(s[:-1] if s[-1:] in "KMG" else s) * mult


def corpus_path(folder, kind, encoding, size):
    """Generates the corpus into `folder` unless an identical one is already there."""
    path = os.path.join(folder, "v%d-%s-%s-%d.txt" % (VERSION, kind, encoding, size))
    if not os.path.exists(path):
        os.makedirs(folder, exist_ok=True)
        tmp = path + ".tmp%d" % os.getpid()
        with open(tmp, "wb") as f:
            generate(kind, encoding, size, f)
        os.replace(tmp, path)
    return path


def main(argv):
    if len(argv) != 5 or argv[1] not in KINDS:
        sys.stderr.write(__doc__.split("\n\n")[-1] + "\nKINDS: " + " ".join(KINDS) + "\n")
        return 2
    with open(argv[4], "wb") as f:
        generate(argv[1], argv[2], parse_size(argv[3]), f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
