select
    device_id,
    r"""^(\w+)/(\d+)""" as user_agent_pattern,
    regexp_extract(user_agent, r'^(\w+)/') as client_name,
    safe_cast(regexp_extract(user_agent, r'/(\d+)') as int64) as client_major_version,
    split(os_version, '.')[safe_offset(0)] as os_major,
    '''multi
line''' as note,
    b'\x00\x01' as magic_bytes,
    to_hex(sha256(device_id)) as device_hash,
    starts_with(model, 'iPhone') as is_iphone,
    ends_with(lower(model), 'pro') as is_pro_model,
    struct<os string, version int64>(os_name, safe_cast(os_version as int64)) as os_struct
from __source('app', 'devices')
