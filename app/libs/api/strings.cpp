/*
 * Holds the app's Polish texts under fixed keys and looks them up. The constructor fills the map,
 * and both lookups are const and leave it as it is. operator[] relies on find() and differs only
 * in what a missing key does: find() gives nothing, operator[] throws. Both return views of the
 * stored text, so a caller should not keep one longer than the Strings object.
 */
#include "app/libs/api/strings.h"

#include <stdexcept>

namespace kalvo {

// A key used with operator[] must be listed here, or the lookup throws. The `day_` keys count from
// 1, while day numbers in the programme store count from 0 for today: `day_1` is today, `day_2`
// tomorrow. The texts hold letters beyond ASCII, so in UTF-8 their byte length exceeds the letter
// count: "Dźwięki" has 7 letters and 9 bytes.
Strings::Strings()
    : m_texts {
        { "companyName", "Kalvo" },
        { "appName", "Kalvo Player Pilot" },
        { "closeAppText", "Czy chcesz wyjść z aplikacji?" },
        { "yes", "Tak" },
        { "no", "Nie" },
        { "ok", "OK" },
        { "devices", "Twoje urządzenia Kalvo Player" },
        { "sounds", "Dźwięki aplikacji" },
        { "time_now", "teraz" },
        { "time_next", "następne" },
        { "day_1", "dzisiaj" },
        { "day_2", "jutro" },
        { "day_3", "pojutrze" },
        { "remote_tv_info", "info" },
        { "remote_tv_programtv", "epg" },
        { "remote_tv_txt", "napisy" },
        { "remote_tv_channel", "kanały" },
        { "epg_no_data", "Brak ramówki." },
        { "instruction_options_1", "Wyszukaj automatycznie Kalvo Player w Twojej sieci domowej" },
        { "instruction_options_2", "Wprowadź ręcznie adres IP Twojego Kalvo Playera" },
        { "instruction_options_3", "Włącz/wyłącz dźwięki w aplikacji" },
        { "instruction_grid", "Naciśnij na wybrany kanał aby przełączyć lub wyświetlić więcej informacji" },
        { "btn_back", "powrót" },
        { "btn_close", "zamknij" },
        { "options_ip_1", "Wejdź kolejno:" },
        { "options_ip_2", "Menu > Ustawienia > Informacje i diagnostyka > Diagnostyka Kalvo Player" },
        { "options_ip_3", "IP Twojego Kalvo Playera znajdziesz w wierszu Scieć lokalna, wpisz go tutaj." },
        { "options_name", "Wprowadź nazwę tego urzdzenia:" },
        { "options_scan_start", "skanowanie rozpoczęte" },
        { "options_scan_end", "skanowanie zakończone" },
        { "options_scan_none", "brak wyników" },
        { "options_checking", "Sprawdzanie" },
        { "alert_device_on_the_list", "IP jest już na liście." },
        { "alert_device_not_on_the_list", "Tego urządzenia nie ma już na liście." },
        { "alert_stb_not_in_range", "Kalvo Player poza zasięgiem." },
        { "alert_not_on_wifi", "Brak aktywnego połączenia z siecią WiFi. Telefon musi być podłączony do tej samej sieci WiFi co Kalvo Player." },
        { "alert_stb_not_found", "Nie znaleziono Kalvo Player. Dodaj urządzenie ręcznie." },
        { "options_cancel", "Anuluj" },
        { "options_edit", "Edycja" },
        { "options_delete", "Kasuj" },
        { "alert_stb_no_answer", "Kalvo Player nie odpowiada." },
        { "alert_rec_refused", "Kalvo Player odrzucił nagranie." },
        { "alert_reminder_refused", "Kalvo Player odrzucił przypomnienie." },
        { "alert_app_refused", "Kalvo Player nie uruchomił aplikacji." },
    }
{
}

// For keys that must exist. Unlike operator[] of a standard map, it adds no entry for an unknown
// key.
std::string_view Strings::operator[](std::string_view key) const
{
    if (auto text = find(key))
        return *text;
    // The key goes into the message so that the failing lookup can be traced.
    throw std::out_of_range("no text under the key " + std::string(key));
}

// For keys that may be missing: the caller tests the result instead of catching an exception.
std::optional<std::string_view> Strings::find(std::string_view key) const
{
    auto it = m_texts.find(key);
    if (it == m_texts.end())
        return std::nullopt;
    return std::string_view(it->second);
}

}
