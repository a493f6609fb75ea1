with sessions as (
    select * from __ref('int_ga4__sessions')
),
orders as (
    select * from __ref('fct_orders')
),
channel_map as (
    select * from __ref('ref_channel_mapping')
),
identity as (
    select * from __ref('int_identity_graph')
),

stitched_sessions as (
    select
        coalesce(i.customer_id, s.user_id) as person_id,
        s.session_key,
        s.session_start,
        coalesce(cm.channel, 'Other') as channel
    from sessions s
    left join identity i on i.user_pseudo_id = s.user_pseudo_id
    left join channel_map cm
        on cm.source = s.first_touch_source
        and cm.medium = s.first_touch_medium
),

conversions as (
    select
        cast(o.customer_id as string) as person_id,
        o.order_id,
        o.order_ts,
        o.net_amount_usd
    from orders o
    where o.net_amount_usd > 0
),

paths as (
    select
        c.order_id,
        c.net_amount_usd,
        array_agg(s.channel order by s.session_start) as channel_path,
        array_agg(struct(s.session_key, s.session_start, s.channel) order by s.session_start) as touches,
        count(*) as touch_count,
        timestamp_diff(c.order_ts, min(s.session_start), hour) as hours_to_convert
    from conversions c
    join stitched_sessions s
        on s.person_id = c.person_id
        and s.session_start between timestamp_sub(c.order_ts, interval 30 day) and c.order_ts
    group by c.order_id, c.net_amount_usd, c.order_ts
),

markov_edges as (
    select
        if(step = 0, '(start)', channel_path[offset(step - 1)]) as from_channel,
        channel_path[offset(step)] as to_channel,
        count(*) as transitions
    from paths, unnest(generate_array(0, array_length(channel_path) - 1)) as step
    group by 1, 2
)

select
    p.order_id,
    p.net_amount_usd,
    array_to_string(p.channel_path, ' > ') as path_string,
    p.touch_count,
    p.hours_to_convert,
    p.channel_path[offset(0)] as first_touch_channel,
    p.channel_path[ordinal(array_length(p.channel_path))] as last_touch_channel,
    (select count(distinct ch) from unnest(p.channel_path) as ch) as distinct_channels,
    (
        select sum(e.transitions)
        from markov_edges e
        where e.to_channel in unnest(p.channel_path)
    ) as path_transition_weight,
    p.touches
from paths p
