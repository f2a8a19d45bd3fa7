/*
 * Makes up a TV guide that is the same on every call for the same settings and time zone. The
 * constructor builds the channel list once; schedules are not stored but generated on request.
 * programmes walks the broadcast days that can touch a range, and generateDay builds each of them
 * from a random sequence seeded by the settings, the channel's index and the day number. Days
 * begin and end by the local clock, so the process's time zone shapes the result. Changing the
 * order or number of random draws, or the size of a table drawn from, changes the schedules a seed
 * gives.
 */
#include "box-sim/Guide.h"

#include <algorithm>
#include <array>

namespace boxsim {

namespace {

// The logo flag comes last and has a default, so a row needs to name it only when the channel has
// no logo.
struct ChannelSeed {
    const char* id;
    const char* name;
    Genre genre;
    bool hasLogo = true;
};

// Ids with "+", spaces, "&" and Polish letters are among them on purpose: they are what real
// channel lists hold and what the app must encode. "region" has no logo on the content server.
constexpr ChannelSeed channelSeeds[] = {
    { "tele5", "Tele 5", Genre::general },
    { "jedynka", "Jedynka", Genre::general },
    { "dwojka", "Dwójka", Genre::general },
    { "Film+1", "Film+1", Genre::film },
    { "Info 24", "Info 24", Genre::news },
    { "kanal-sport", "Kanał Sport", Genre::sport },
    { "Sport+ HD", "Sport+ HD", Genre::sport },
    { "bajka", "Bajka", Genre::kids },
    { "historia", "Historia TV", Genre::documentary },
    { "podroze", "Podróże", Genre::documentary },
    { "Kuchnia+", "Kuchnia+", Genre::lifestyle },
    { "muzyka-pl", "Muzyka Polska", Genre::music },
    { "dokument", "Dokument", Genre::documentary },
    { "region", "Region Mazowsze", Genre::general, false },
    { "teatr", "Teatr TV", Genre::film },
    { "kryminal", "Kryminał", Genre::series },
    { "komedia", "Komedia", Genre::film },
    { "Serial+", "Serial+", Genre::series },
    { "Dom&Ogród", "Dom & Ogród", Genre::lifestyle },
    { "natura", "Natura", Genre::documentary },
    { "kino-klasyka", "Kino Klasyka", Genre::film },
    { "junior", "Junior", Genre::kids },
    { "Info Biznes", "Info Biznes", Genre::news },
    { "moto", "Moto TV", Genre::lifestyle },
    { "rock", "Rock TV", Genre::music },
    { "nauka", "Nauka", Genre::documentary },
    { "seriale-pl", "Seriale Polskie", Genre::series },
    { "Film+2", "Film+2", Genre::film },
    { "sport-extra", "Sport Extra", Genre::sport },
    { "pogoda", "Pogoda 24", Genre::news },
    { "zdrowie", "Zdrowie TV", Genre::lifestyle },
    { "kultura", "Kultura", Genre::general },
    { "Kino Nocne", "Kino Nocne", Genre::film },
    { "maluch", "Maluch", Genre::kids },
    { "swiat", "Świat", Genre::documentary },
    { "biesiada", "Biesiada TV", Genre::music },
    { "polonia", "Polonia", Genre::general },
    { "Łowca", "Łowca", Genre::lifestyle },
    { "akcja", "Akcja", Genre::film },
    { "seriale-plus", "Seriale+", Genre::series },
};

// Ids that try to reach outside a folder or a query when pasted into a path or a URL.
constexpr const char* hostileIds[] = {
    "../../tmp/kalvo-escape",
    "a/b",
    "Film+1&x=1",
    "50% off",
    "#kanał?q=1",
};

// Name and subcategory are kept together so that a single draw picks a matching pair.
struct Show {
    const char* name;
    const char* subcategory;
};

// shows, minutes and descriptions are each indexed by a draw below their size, so none may be
// empty in a genre that reaches the draws: the remainder by zero would be undefined. The durations
// must be above zero, or generateDay would not advance.
struct GenreData {
    std::vector<Show> shows;
    std::vector<int> minutes; // durations to choose from
    bool episodes = false;
    std::vector<const char*> descriptions; // "{c}" a person, "{p}" a place
};

// The genre's numeric value is the index, so the rows must stand in the order of the enum's
// values, with the empty general row first. The table is built on the first call and lives until
// the program ends, so callers may keep references and the string pointers in it.
const GenreData& genreData(Genre genre)
{
    static const std::array<GenreData, 9> data = { {
        // general: drawn from the others, see pickGenre
        {},
        // news
        { { { "Wiadomości", "Informacje" }, { "Serwis informacyjny", "Informacje" }, { "Gość dnia", "Publicystyka" },
              { "Pogoda", "Pogoda" }, { "Panorama regionów", "Informacje" }, { "Rozmowa poranka", "Publicystyka" },
              { "Fakty i opinie", "Publicystyka" }, { "Przegląd prasy", "Publicystyka" }, { "Raport z Brukseli", "Informacje" },
              { "Śląsk: wiadomości regionu", "Informacje" }, { "Łódź dziś", "Informacje" }, { "Świat po godzinie", "Publicystyka" },
              { "Żywa historia: gość specjalny", "Publicystyka" }, { "Źródła informacji", "Publicystyka" }, { "Ósma wieczorem", "Informacje" },
              { "Życie regionów", "Reportaż" }, { "Ściśle tajne: śledztwo", "Publicystyka" }, { "Ćwierć wieku później", "Reportaż" } },
            { 10, 15, 20, 25, 30, 45 },
            false,
            { "Najważniejsze wydarzenia dnia z kraju i ze świata.", "Rozmowa o sprawach, którymi żyje Polska. Prowadzi {c}.",
                "Relacje reporterów {p} i komentarze ekspertów." } },
        // film
        { { { "Ostatni pociąg do Gdyni", "Film fabularny" }, { "Złoto Bieszczadów", "Film przygodowy" },
              { "Cicha noc nad Wisłą", "Dramat" }, { "Dom z kart", "Thriller" }, { "Lato w Sopocie", "Komedia" },
              { "Zimowa opowieść", "Film obyczajowy" }, { "Ucieczka z Krakowa", "Film sensacyjny" },
              { "Pod niebem Mazur", "Melodramat" }, { "Tajemnica starego młyna", "Kryminał" },
              { "Czerwony parasol", "Komedia" }, { "Szklany most", "Dramat" }, { "Kierunek: Hel", "Komedia" },
              { "Ćma", "Thriller" }, { "Źródła", "Dramat" }, { "Łódź Kaliska, godzina zero", "Film sensacyjny" },
              { "Śnieg w Zakopanem", "Komedia" }, { "Żółty parasol", "Film obyczajowy" }, { "Élodie z Lyonu", "Melodramat" },
              { "Ósmy pasażer: Gdynia", "Film przygodowy" }, { "Świt nad Pojezierzem", "Dramat" }, { "Żegnaj, Łysico", "Film fabularny" },
              { "Ćwiczenia z zapomnienia", "Dramat" }, { "Źrebię z Gąsiorów", "Film przygodowy" }, { "Łzy Jagny", "Melodramat" } },
            { 85, 90, 95, 100, 105, 110, 120 },
            false,
            { "{c} wraca do rodzinnego domu {p} i odkrywa tajemnicę sprzed lat.",
                "Po latach milczenia {c} postanawia wyjawić prawdę. Nie wszyscy są na to gotowi.",
                "Letnia przygoda {p} zamienia się w walkę z czasem. {c} ma tylko jedną szansę." } },
        // series
        { { { "Ludzie z Kamiennej", "Serial obyczajowy" }, { "Szpital na Wzgórzu", "Serial obyczajowy" },
              { "Komisarz Nowak", "Serial kryminalny" }, { "Rodzina Zawadzkich", "Serial obyczajowy" },
              { "Pensjonat pod Lipami", "Serial komediowy" }, { "Miasteczko Dobre", "Serial obyczajowy" },
              { "Sąsiedzi z Tęczowej", "Serial komediowy" }, { "Kancelaria Wolska", "Serial prawniczy" },
              { "Ślady na śniegu", "Serial kryminalny" }, { "Żona Ślązaka", "Serial komediowy" }, { "Łódzkie podwórko", "Serial obyczajowy" },
              { "Ósme piętro", "Serial obyczajowy" }, { "Ćma nad Gnieznem", "Serial kryminalny" }, { "Źródło prawdy", "Serial prawniczy" },
              { "Świadek z Jaszczurówki", "Serial kryminalny" }, { "Życie pod Giewontem", "Serial obyczajowy" } },
            { 25, 30, 45, 50, 55, 60 },
            true,
            { "{c} staje przed trudną decyzją, która zmieni życie całej rodziny.",
                "W miasteczku pojawia się nieznajomy. {c} podejrzewa, że przyjechał {p} nie bez powodu.",
                "Śledztwo prowadzi {p}. {c} odkrywa, że świadek kłamał." } },
        // sport
        { { { "Magazyn sportowy", "Magazyn sportowy" }, { "Liga piłkarska: skrót kolejki", "Piłka nożna" },
              { "Siatkówka: mecz na żywo", "Siatkówka" }, { "Studio sportowe", "Magazyn sportowy" },
              { "Tenis: turniej w Sopocie", "Tenis" }, { "Żużel: przegląd tygodnia", "Żużel" },
              { "Kolarstwo: etap górski", "Kolarstwo" }, { "Piłka ręczna kobiet", "Piłka ręczna" },
              { "Łyżwiarstwo: gala mistrzów", "Łyżwiarstwo" }, { "Żeglarstwo: regaty na Zatoce", "Żeglarstwo" },
              { "Ćwierćfinał pucharu", "Piłka nożna" }, { "Śląskie derby", "Piłka nożna" }, { "Źródła formy: trening", "Magazyn sportowy" },
              { "Żużel: finał par", "Żużel" }, { "Łucznictwo: gra o podium", "Łucznictwo" }, { "Świat sportów zimowych", "Magazyn sportowy" } },
            { 30, 45, 60, 90, 105, 120 },
            false,
            { "Transmisja na żywo. Komentuje {c}.", "Skróty, bramki i rozmowy z zawodnikami. Studio {p}.",
                "Najciekawsze chwile tygodnia w sporcie." } },
        // kids
        { { { "Przygody małego smoka", "Serial animowany" }, { "Wesoła ciuchcia", "Dla dzieci" },
              { "Kotek Psotek", "Serial animowany" }, { "Leśna szkoła", "Dla dzieci" }, { "Mali odkrywcy", "Dla dzieci" },
              { "Dobranocka", "Bajka" }, { "Żabka Łatka", "Serial animowany" }, { "Ćwierkające ptaszki", "Dla dzieci" },
              { "Śpiący Żółwik", "Bajka" }, { "Źrebaczek Gaja", "Serial animowany" }, { "Łowcy zagadek", "Dla dzieci" },
              { "Ósemka przyjaciół", "Serial animowany" } },
            { 5, 10, 15, 20, 25 },
            true,
            { "Mały smok uczy się latać. {c} pomaga mu pokonać strach.", "Przygody przyjaciół z lasu {p}." } },
        // documentary
        { { { "Dzika Polska: Biebrza", "Przyroda" }, { "Tajemnice zamków", "Historia" },
              { "Podróże z plecakiem", "Podróże" }, { "Wielkie budowle", "Film dokumentalny" },
              { "Historia jednego obrazu", "Sztuka" }, { "Kosmos bez tajemnic", "Nauka" }, { "Ludzie gór", "Reportaż" },
              { "Zapomniane rzemiosła", "Film dokumentalny" }, { "Źródła Ślęży", "Przyroda" },
              { "Ćma i motyl: nocne życie łąk", "Przyroda" }, { "Łódź: miasto fabryk", "Historia" }, { "Épinal: miasto obrazków", "Sztuka" },
              { "Śladami Jagiellonów", "Historia" }, { "Żubry z Puszczy", "Przyroda" }, { "Ósmy cud świata", "Film dokumentalny" },
              { "Świat pod lodem", "Nauka" } },
            { 25, 30, 45, 50, 55, 60 },
            false,
            { "Reportaż o ludziach, którzy {p} postanowili zacząć wszystko od nowa.",
                "Autorzy wyruszają {p} śladem dawnych legend. Przewodnikiem jest {c}.",
                "Fascynująca opowieść o przyrodzie i ludziach." } },
        // music
        { { { "Lista przebojów", "Muzyka" }, { "Muzyczne podróże", "Muzyka" }, { "Nocne granie", "Koncert" },
              { "Koncert życzeń", "Muzyka" }, { "Złote przeboje", "Teledyski" }, { "Festiwal piosenki", "Koncert" },
              { "Klipy na dobry dzień", "Teledyski" }, { "Życzenia z Łodzi", "Koncert" }, { "Śpiewajmy razem", "Muzyka" },
              { "Ósemka przebojów", "Teledyski" }, { "Źródła jazzu", "Koncert" }, { "Ćwierćnuty i gitary", "Muzyka" },
              { "Łąki pełne piosenek", "Koncert" }, { "Égalité: piosenka francuska", "Muzyka" } },
            { 30, 45, 60, 90, 120 },
            false,
            { "Najnowsze teledyski i rozmowy z artystami. Prowadzi {c}.", "Koncert nagrany {p}." } },
        // lifestyle
        { { { "Kuchnia pani Zofii", "Kulinaria" }, { "Ogród na medal", "Poradnik" }, { "Remont w tydzień", "Poradnik" },
              { "Smaki Podlasia", "Kulinaria" }, { "Zdrowie na co dzień", "Magazyn" }, { "Dom marzeń", "Rozrywka" },
              { "Motoryzacja bez tajemnic", "Magazyn" }, { "Łowiska Polski", "Magazyn" },
              { "Ślimakowy ogród", "Poradnik" }, { "Żywność pod lupą", "Magazyn" }, { "Ćwiczenia na dzień dobry", "Poradnik" },
              { "Źródło smaku: Podhale", "Kulinaria" }, { "Świąteczny stół", "Kulinaria" }, { "Ósme piętro: remont", "Poradnik" },
              { "Łagodna jesień w ogrodzie", "Poradnik" } },
            { 25, 30, 45, 60 },
            false,
            { "{c} gotuje potrawy kuchni regionalnej {p}.", "Praktyczne porady na każdy dzień. Gościem jest {c}.",
                "Ekipa odwiedza dom {p} i w tydzień zmienia go nie do poznania." } },
    } };
    return data[static_cast<size_t>(genre)];
}

// The names are in the form a subject takes in Polish, and the places bring their own preposition.
// A template therefore writes "{p}" without one: "Studio {p}." becomes "Studio w Łodzi."
constexpr const char* people[] = { "Anna", "Marek", "Zofia", "Tomasz", "Kasia", "Piotr", "Ewa", "Jan", "Agnieszka", "Michał" };
constexpr const char* places[] = { "w Gdańsku", "na Mazurach", "w Krakowie", "w Bieszczadach", "w Łodzi",
    "nad Bałtykiem", "we Wrocławiu", "na Podlasiu" };

// SplitMix64: tiny, fast and good enough to make a schedule look varied.
struct Random {
    // This number is the entire state, so two generators started from the same value give the same
    // sequence; the repeatable schedules rest on that.
    uint64_t state;
    uint64_t next()
    {
        // The state moves on by a fixed step, and the lines below only scramble a copy of it.
        // Unsigned arithmetic wraps on overflow, which is intended here.
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be zero. The remainder favours low results very slightly, which
    // does not matter for the small tables used here.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// Fills "{c}" with the person and "{p}" with the place.
std::string fillTemplate(std::string_view text, std::string_view person, std::string_view place)
{
    std::string out;
    out.reserve(text.size() + 24);
    for (size_t at = 0; at < text.size();) {
        // Without a further brace, mark is npos and the length mark - at is huge; substr clips it
        // to what is left, so the append below copies the tail before the loop ends.
        const size_t mark = text.find('{', at);
        out.append(text.substr(at, mark - at));
        if (mark == std::string_view::npos)
            break;
        // Both placeholders are three bytes long. Another token is copied unchanged, and one at
        // the very end may be shorter, which is why the position moves on by the token's real
        // size. Inserted words are not searched for placeholders again.
        const std::string_view token = text.substr(mark, 3);
        out += token == "{c}" ? person : token == "{p}" ? place
                                                        : token;
        at = mark + token.size();
    }
    return out;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm). Day numbers make date
// arithmetic plain addition and seed each broadcast day.
long long civilDays(int year, int month, int day)
{
    // January and February count as the last months of the previous year, which puts the leap day
    // at the end of the counted year. The comparison yields 1 or 0.
    year -= month <= 2;
    // Splits the years into blocks of 400, each 146097 days long. The adjustment for negative
    // years makes the division round down, so yoe stays within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant shifts the count so that 1970-01-01 is day 0. That date is counted as year
    // 1969: era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The local time zone's offset from UTC at a moment, in seconds.
long long utcOffsetAt(long long moment)
{
    const std::time_t time = static_cast<std::time_t>(moment);
    std::tm parts {};
    localtime_r(&time, &parts);
    // Positive east of Greenwich, so local time is UTC plus this value. The field is filled in by
    // localtime_r and includes daylight saving time.
    return parts.tm_gmtoff;
}

// The Unix time of a local wall-clock hour on a civil day. Faster than mktime, which looks at
// the time zone file on every call; two rounds settle the offset across a DST change.
long long localTimeOf(long long day, int hour)
{
    // Treats the wall clock as if it were UTC, then takes off the offset. Where UTC+1 becomes
    // UTC+2 at 01:00 UTC, local 01:00 that day first reads the offset as two hours and guesses
    // 23:00 UTC; the offset at that guess is one hour, which gives the right 00:00 UTC.
    const long long wall = day * 86400 + hour * 3600LL;
    const long long guess = wall - utcOffsetAt(wall);
    return wall - utcOffsetAt(guess);
}

// Goes through the local calendar date instead of dividing by 86400, because the UTC date can
// differ: 00:30 local time at UTC+1 is still 23:30 UTC on the day before.
long long localDayOf(long long moment)
{
    const std::time_t time = static_cast<std::time_t>(moment);
    std::tm parts {};
    localtime_r(&time, &parts);
    return civilDays(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// A broadcast day runs from this local hour to the same hour on the next date, so a programme at
// 03:00 belongs to the day before. generateDay and programmes must use the same hour, or the
// search for days would miss some.
constexpr int broadcastDayStartHour = 5;

} // namespace

// The offset is added to the day number, not as seconds, so the result is still midnight when a
// day between lasts 23 or 25 hours. A negative offset goes back.
long long localMidnight(std::time_t moment, int offset) { return localTimeOf(localDayOf(moment) + offset, 0); }

Guide::Guide(const GuideSettings& settings)
    : m_settings(settings)
{
    // Zero or a negative setting still gives one channel.
    const int count = std::max(1, settings.channels);
    m_channels.reserve(static_cast<size_t>(count) + std::size(hostileIds));
    for (int i = 0; i < count; ++i) {
        Channel channel;
        // The 40 named channels come first. After them i = 40 becomes "kanal-41", and its genre
        // cycles through the values 1 to 8, leaving out 0, general.
        if (i < static_cast<int>(std::size(channelSeeds))) {
            const ChannelSeed& seed = channelSeeds[i];
            channel.id = seed.id;
            channel.name = seed.name;
            channel.genre = seed.genre;
            channel.hasLogo = seed.hasLogo;
        } else {
            channel.id = "kanal-" + std::to_string(i + 1);
            channel.name = "Kanał " + std::to_string(i + 1);
            channel.genre = static_cast<Genre>(1 + i % 8);
        }
        // Numbers run 1 to 20, then jump to the hundreds, as on real boxes.
        channel.zap = i < 20 ? i + 1 : 81 + i;
        // The index feeds both the schedule's seed and the event ids, so inserting or reordering
        // channels changes the guide of those that move, while adding channels at the end leaves
        // the earlier ones as they were.
        channel.index = i;
        m_channels.push_back(std::move(channel));
    }
    if (settings.hostileIds) {
        for (const char* id : hostileIds) {
            // Here i continues the numbering after the ordinary channels. Their zap numbers end at
            // 80 plus the count and these begin at 900 plus the count, so the two ranges do not
            // meet however many channels are asked for.
            const int i = static_cast<int>(m_channels.size());
            m_channels.push_back({ id, 900 + i, std::string("Kanał ") + id, Genre::general, true, i });
        }
    }
    // Pointers are taken only once the list is complete, since a growing vector could move its
    // elements. Adding to or reordering m_channels later would break the lookup.
    for (const Channel& channel : m_channels)
        m_byId.emplace(channel.id, &channel);
}

// An unknown id gives null. Otherwise the pointer refers to the guide's own channel and must not
// outlive the guide.
const Channel* Guide::channel(std::string_view id) const
{
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : found->second;
}

// Appends to out the programmes of one broadcast day that overlap the range from `from` up to, but
// not including, `to`. The complete day is worked out each time, because every start time depends
// on the lengths drawn before it.
void Guide::generateDay(const Channel& channel, long long day, long long from, long long to,
    std::vector<Programme>& out) const
{
    // Both ends come from the local clock, so a day with a daylight saving change is an hour
    // shorter or longer and still meets the next day without a gap or overlap.
    const long long begin = localTimeOf(day, broadcastDayStartHour);
    const long long end = localTimeOf(day + 1, broadcastDayStartHour);
    // The index goes into the upper 32 bits and the day number into the lower ones, so different
    // channels and days start from different states under one seed.
    Random random { m_settings.seed * 0x100000001b3ULL ^ (static_cast<uint64_t>(channel.index) << 32) ^ static_cast<uint64_t>(day) };
    // The first value is thrown away. Removing this call would shift every later draw and so
    // change the schedules.
    random.next();

    long long start = begin;
    // position also counts programmes outside the range, so an event id does not depend on the
    // range asked for.
    for (int position = 0; start < end; ++position) {
        // The same draws for every programme, whether it is wanted or not, so that a day's
        // schedule does not depend on the range asked for.
        Genre genre = channel.genre;
        // A general channel picks a genre for each programme, at the cost of one extra draw. It
        // also keeps genreData's empty general row from being drawn from.
        if (genre == Genre::general) {
            constexpr Genre mix[] = { Genre::news, Genre::film, Genre::series, Genre::documentary, Genre::lifestyle };
            genre = mix[random.below(std::size(mix))];
        }
        const GenreData& data = genreData(genre);
        const Show& show = data.shows[random.below(data.shows.size())];
        const int minutes = data.minutes[random.below(data.minutes.size())];
        const char* description = data.descriptions[random.below(data.descriptions.size())];
        const char* person = people[random.below(std::size(people))];
        const char* place = places[random.below(std::size(places))];
        // Season 1 to 6 and episode 1 to 24 are drawn even for genres that do not show them.
        const size_t season = 1 + random.below(6);
        const size_t episode = 1 + random.below(24);

        // With the end at 05:00, a 55-minute programme starting at 04:00 would stop at 04:55; the
        // five minutes left are under ten, so it runs to 05:00. A remainder of exactly ten minutes
        // gets a programme of its own. The last programme can thus be shorter or longer than the
        // duration drawn.
        long long stop = std::min<long long>(start + minutes * 60LL, end);
        // A sliver of a programme before the day's end is folded into the last one.
        if (end - stop < 10 * 60)
            stop = end;
        // A programme that ends exactly at `from` or starts exactly at `to` is left out, while one
        // that is only partly inside is returned with its full times.
        if (start < to && stop > from) {
            Programme& programme = out.emplace_back();
            programme.startTime = start;
            programme.endTime = stop;
            programme.eventId = (channel.index + 1LL) * 100'000'000LL + day * 100 + position;
            programme.name = show.name;
            programme.subcategory = show.subcategory;
            // Judged by the duration drawn, not by the length after trimming at the day's end.
            // Shorter programmes keep an empty description, to which the episode text below may
            // still be added.
            if (minutes > 10)
                programme.description = fillTemplate(description, person, place);
            if (data.episodes) {
                // Season 2, episode 14 gives "2.14", and the description then begins with "Odcinek
                // 14. ".
                programme.episodeNum = std::to_string(season) + "." + std::to_string(episode);
                programme.description = "Odcinek " + std::to_string(episode) + ". " + programme.description;
            }
        }
        // Uses the adjusted stop, so programmes follow each other without gaps and the loop ends
        // exactly at the day's end.
        start = stop;
    }
}

std::vector<Programme> Guide::programmes(const Channel& channel, long long from, long long to) const
{
    std::vector<Programme> result;
    // An empty or reversed range gives an empty list.
    if (to <= from)
        return result;
    // The broadcast day that began the day before may still be running at `from`.
    const long long firstDay = localDayOf(from) - 1;
    // Stops at the first broadcast day that begins at or after `to`, and after 367 days at the
    // latest, so a huge range returns only its beginning. Days are visited in order and each is
    // generated in order, so the result is sorted by start time without a sort.
    for (long long day = firstDay; day <= firstDay + 366 && localTimeOf(day, broadcastDayStartHour) < to; ++day) {
        generateDay(channel, day, from, to, result);
    }
    return result;
}

std::optional<Programme> Guide::programmeStartingAt(const Channel& channel, long long startTime) const
{
    // A range of one second holds just the programme running at that moment, as times are whole
    // seconds. The temporary list lives until the loop ends.
    for (Programme& programme : programmes(channel, startTime, startTime + 1)) {
        // A programme already under way at this moment began earlier and does not count, so the
        // caller gets nothing for it. A match can be moved out because the list is thrown away
        // afterwards.
        if (programme.startTime == startTime)
            return std::move(programme);
    }
    return std::nullopt;
}

std::pair<long long, long long> Guide::dataWindow(std::time_t now) const
{
    // The second value is the midnight after the last day ahead and is itself outside the window.
    // With 2 days back and 3 ahead, the 10th gives the 8th at 00:00 to the 14th at 00:00.
    // programmes does not apply these limits itself.
    return { localMidnight(now, -m_settings.daysBack), localMidnight(now, m_settings.daysAhead + 1) };
}

} // namespace boxsim
