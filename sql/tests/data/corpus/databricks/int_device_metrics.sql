select
    device_id,
    raw:device.model::string as model,
    raw:readings[0].value::double as first_reading,
    raw:firmware as firmware_json,
    get_json_object(raw_text, '$.device.serial') as serial,
    try_cast(raw:battery as int) as battery_pct,
    inline_outer(raw_readings),
    `Reading Count` as reading_count
from __source('iot', 'device_payloads')
cluster by device_id
